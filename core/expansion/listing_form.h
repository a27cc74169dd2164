// The listing form: the lattice once more in the reader's syntax, laid out for a printed page
// (global parameters with the initial orbit, elements with every parameter as a number, the
// segments wrapped to 78 columns). The lattice editor regenerates it when it closes; the text
// editor prints it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"

namespace zan {

// Longest line of the wrapped title comment and of a wrapped segment definition.
inline constexpr std::size_t kListingWidth = 78;

// The lines of the listing form. A "blank line" of the form holds one blank, so that every
// line prints something.
std::vector<std::string> ListingForm(const LatticeModel& model);

// The printed listing: pages of a bold header line (file name + "   page " + number) and 61
// listing lines, in a fixed-pitch font 4 mm high. Positions in mm from the page's top left
// corner to the top of the text.
inline constexpr int kListingLinesPerPage = 61;
inline constexpr double kListingFontHeightMm = 4.0;

struct PrintedText {
  int page;       // from 1
  double xMm;
  double yMm;
  bool bold;
  std::string text;
};

// Every text of the printout in page order; nothing at all for an empty listing.
std::vector<PrintedText> ListingPrintout(const std::vector<std::string>& lines, std::string_view fileName);

}  // namespace zan
