// The listing form: the lattice once more in the reader's syntax, laid out for a printed page
// (global parameters with the initial orbit, elements with every parameter as a number, the
// segments wrapped to 78 columns). The lattice editor regenerates it when it closes; the text
// editor prints it.
#pragma once

#include <string>
#include <vector>

#include "core/lattice_model.h"

namespace zan {

// Longest line of the wrapped title comment and of a wrapped segment definition.
inline constexpr std::size_t kListingWidth = 78;

// The lines of the listing form. A "blank line" of the form holds one blank, so that every
// line prints something.
std::vector<std::string> ListingForm(const LatticeModel& model);

}  // namespace zan
