// Prints the listing form on a printer (or into a PDF file): the layout of ListingPrintout in
// "Courier New", measured from the paper's edges.
#pragma once

#include <string>
#include <vector>

class QPrinter;

namespace zan {

// Returns false when painting on the printer could not start.
bool PrintListing(QPrinter& printer, const std::vector<std::string>& lines, const std::string& fileName);

}  // namespace zan
