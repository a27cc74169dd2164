/*
 * Checks and carries out edits on the definitions of a lattice. The functions that can refuse
 * return their status before anything in the model changes; the others act at once and leave the
 * checking to the caller. Segment items point to elements by name, so a rename has to change the
 * definition and its items together. For that, the caller can check the new name, list the
 * segments affected, build the question from that list, and then rename.
 */
#include "core/editing/lattice_edit.h"

#include <algorithm>

namespace zan {
namespace {

// Compares with the ASCII ranges because std::isalpha depends on the locale and is undefined for
// negative char values. Accented letters are therefore refused.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The name alone does not decide: an item that refers to a segment is skipped even when its name
// is the same.
bool RefersTo(const SegmentItem& item, std::string_view elementName) {
  return item.isElement && item.name == elementName;
}

}  // namespace

bool ValidName(std::string_view name) {
  // The test for empty text must come first, since front() of an empty view is undefined. It also
  // makes begin() + 1 valid below; for a single letter the remaining range is empty and passes.
  if (name.empty() || !(IsLetter(name.front()) || name.front() == '_')) return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return IsLetter(c) || IsDigit(c) || c == '_'; });
}

std::string InvalidNameMessage(std::string_view name) {
  return "Invalid element/variable/segment name: " + std::string(name);
}

EditStatus AddElement(LatticeModel& model, std::string_view name, int kind) {
  if (!ValidName(name)) return EditStatus::Error(InvalidNameMessage(name));
  if (!IsValidKind(kind)) return EditStatus::Error("Select the type of element!");
  if (model.definedElements.size() >= static_cast<std::size_t>(kMaxElements)) {
    return EditStatus::Error("No more elements: a lattice holds at most " + std::to_string(kMaxElements) +
                             " element definitions.");
  }
  Element element;
  // The whole name was checked above, so an invalid character refuses the name even when it lies
  // in the part cut off here.
  element.name = CutName(name);
  InitElement(element, kind, model.glob);
  model.definedElements.push_back(std::move(element));
  model.flags.hasElements = true;
  // The flags are only ever set here; adding an element of another kind leaves the undulator flag
  // as it was.
  if (kind == kUndulator) model.flags.hasUndulator = true;
  return EditStatus::Ok();
}

EditStatus AddVariable(LatticeModel& model, std::string_view name) {
  if (!ValidName(name)) return EditStatus::Error(InvalidNameMessage(name));
  Variable variable;
  variable.name = CutName(name);
  model.variables.push_back(std::move(variable));
  return EditStatus::Ok();
}

EditStatus CheckElementRename(const LatticeModel& model, int element, std::string_view newName) {
  if (!ValidName(newName)) return EditStatus::Error(InvalidNameMessage(newName));
  bool taken = VariableIndex(model, newName) >= 0 || SegmentIndex(model, newName) >= 0;
  for (std::size_t i = 0; i < model.definedElements.size(); ++i) {
    // The element's own entry is skipped, so confirming its present name is not a clash. An index
    // that matches no definition, such as -1, compares the name with all of them.
    if (static_cast<int>(i) != element && model.definedElements[i].name == newName) taken = true;
  }
  if (taken) return EditStatus::Error("An element or segment with name " + std::string(newName) + " exists already!");
  return EditStatus::Ok();
}

std::vector<std::string> SegmentsUsingElement(const LatticeModel& model, std::string_view name) {
  std::vector<std::string> users;
  for (const Segment& segment : model.segments) {
    if (std::any_of(segment.items.begin(), segment.items.end(),
                    [name](const SegmentItem& item) { return RefersTo(item, name); })) {
      users.push_back(segment.name);
    }
  }
  return users;
}

std::string ElementRenameQuestion(const std::vector<std::string>& segments) {
  std::string question = "This element is used by the following segments: ";
  for (const std::string& name : segments) question += " " + name;
  return question + " Change name and entries in all these segments?";
}

void RenameElement(LatticeModel& model, int element, std::string_view newName) {
  // A negative index becomes a huge unsigned value in the cast, so at() throws for it as for one
  // past the end, before anything is changed.
  Element& definition = model.definedElements.at(static_cast<std::size_t>(element));
  // This must be a copy: a reference would follow the assignment below, and the items still
  // carrying the old name would no longer be found.
  const std::string oldName = definition.name;
  definition.name = CutName(newName);
  for (Segment& segment : model.segments) {
    for (SegmentItem& item : segment.items) {
      if (RefersTo(item, oldName)) item.name = definition.name;
    }
  }
}

void SetAllApertures(LatticeModel& model) {
  for (Element& element : model.definedElements) {
    element.apertureX = model.glob.defaultApertureX;
    element.apertureY = model.glob.defaultApertureY;
  }
}

void InvertDipolePolarities(LatticeModel& model) {
  for (Element& element : model.definedElements) {
    // The two dipole kinds keep their angles in different members, so the kind decides which are
    // negated. Other kinds are left alone.
    if (element.kind == kBending) {
      element.bend.angle = -element.bend.angle;
      element.bend.edge1 = -element.bend.edge1;
      element.bend.edge2 = -element.bend.edge2;
    } else if (element.kind == kCombined) {
      element.combined.angle = -element.combined.angle;
      element.combined.edge1 = -element.combined.edge1;
      element.combined.edge2 = -element.combined.edge2;
    }
  }
  // Dispersion comes from bending and changes sign with it. The loop runs over pointers so that
  // the model's own values change and not copies. A second call restores all signs.
  for (TwissValues* twiss : {&model.glob.initialOptics.initial, &model.glob.initialOptics.final}) {
    twiss->etax = -twiss->etax;
    twiss->etaxp = -twiss->etaxp;
  }
}

std::string TitleFromComment(std::string_view text) {
  std::string title(text);
  // Each brace gives exactly one blank, so the length stays the same: "a{b}" becomes "a b ".
  std::replace_if(title.begin(), title.end(), [](char c) { return c == '{' || c == '}'; }, ' ');
  return title;
}

}  // namespace zan
