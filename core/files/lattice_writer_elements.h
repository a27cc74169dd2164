// How one element definition is written in each lattice text format: its type keyword, its
// parameter items and the comments that report what the target code cannot take.
#pragma once

#include <string>
#include <vector>

#include "core/files/export_dialect.h"
#include "core/model/lattice_model.h"

namespace zan {

// Multipoles of higher order are not exported (their coefficient list and the factorial of
// the order would grow without bound); far above any magnet in use.
inline constexpr int kMaxExportedMultipoleOrder = 100;

struct ElementText {
  std::string typeName;               // "Quadrupole", "sbend", "drift" ...
  std::string items;                  // ", L = 0.200000, K = 1.700000" ...
  std::vector<std::string> comments;  // comment texts to write after the element's line
};

// The element as the format writes it after "name: ".
ElementText DescribeElement(const Element& element, const Dialect& dialect);

}  // namespace zan
