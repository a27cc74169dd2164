// Changes the lattice editors make to the definitions: names and their rule, new elements and
// variables, renaming an element together with the segment items that use it, apertures and
// dipole polarities of the whole lattice, and the title taken from the editor's comment box.
// The windows ask the user; these functions check and change.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

// The outcome of an edit: ok, or the message the user is shown.
struct EditStatus {
  bool ok = true;
  std::string message;

  static EditStatus Ok() { return {}; }
  static EditStatus Error(std::string message) { return {false, std::move(message)}; }
};

// A name is valid when it is not empty, begins with a letter or "_" and goes on with letters,
// digits and "_" only. (Names with "_" cannot appear in expressions, which know letters and
// digits only.)
bool ValidName(std::string_view name);
std::string InvalidNameMessage(std::string_view name);

// Appends a definition of the kind with its defaults (apertures from the global defaults).
// Refused for an invalid name and when kMaxElements definitions exist already.
// Duplicate names are not checked here: the setup dialog checks a name when it changes.
EditStatus AddElement(LatticeModel& model, std::string_view name, int kind);

// Appends a variable of value 0 without expression. Refused for an invalid name.
EditStatus AddVariable(LatticeModel& model, std::string_view name);

// Whether a definition may be renamed to `newName`: a valid name that no variable, no other
// element and no segment carries.
EditStatus CheckElementRename(const LatticeModel& model, int element, std::string_view newName);

// The names of the segments with an item that refers to the element of this name, in segment
// order, each once.
std::vector<std::string> SegmentsUsingElement(const LatticeModel& model, std::string_view name);

// "This element is used by the following segments: " + the names (each after a blank) +
// " Change name and entries in all these segments?"
std::string ElementRenameQuestion(const std::vector<std::string>& segments);

// Renames the definition and every segment item that refers to it.
void RenameElement(LatticeModel& model, int element, std::string_view newName);

// Gives every definition the global default apertures.
void SetAllApertures(LatticeModel& model);

// Turns every dipole round: negates the stored bending and edge angles of every Bending and
// Combined definition (their expressions stay as they are) and the initial horizontal
// dispersion and its slope, at the start and at the end of the lattice.
void InvertDipolePolarities(LatticeModel& model);

// The title as the comment box gives it: every "{" and "}" replaced by a blank, so that the
// title cannot end the comment it is written in.
std::string TitleFromComment(std::string_view text);

}  // namespace zan
