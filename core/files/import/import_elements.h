// One imported element definition becomes ZAN elements: the kind with the same physics, or,
// where ZAN's kinds are thin (multipoles, correctors, monitors) and the source element has a
// length, a segment of a half drift, the thin pieces and another half drift, which has the same
// linear optics as the thick element for the pieces of zero strength and is the usual thin-lens
// model otherwise (said in a note). Skew strengths and tilts, which couple the planes, are
// refused: ZAN's model has no coupling elements and must not import a coupled lattice uncoupled.
#pragma once

#include <functional>
#include <string>

#include "core/files/import/import_names.h"
#include "core/files/import/imported_lattice.h"
#include "core/model/lattice_model.h"

namespace zan::import {

struct ConvertContext {
  ImportedLattice& source;
  NameMapper& names;
  LatticeModel& model;
  NameResolver resolve;                              // values of the source's variables
  std::function<std::string(const std::string&)> zanVariable;  // ZAN name of a variable, or ""
  int frozenExpressions = 0;                         // expressions written as their value
  std::string firstFrozen;                           // "ELEMENT ATTRIBUTE" of the first one
};

// Adds the definition(s) for `element` to context.model (segments for the composite ones) and
// returns the name a segment item uses; empty when the element is refused (an error message
// then names it and its line).
std::string ConvertElement(const ImportedElement& element, ConvertContext& context);

}  // namespace zan::import
