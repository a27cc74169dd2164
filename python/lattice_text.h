// Texts from a lattice file (title, comments, the reader's messages) for Python: the reader
// takes a file byte by byte and never fails on one, so neither does the module. A text that is
// not UTF-8 is taken as Latin-1, each byte its own character.
#pragma once

#include <string>

namespace zan::python {

// The text as UTF-8: unchanged when it is valid UTF-8, else every byte above 127 as the
// Latin-1 character of that code.
std::string LatticeTextAsUtf8(const std::string& text);

}  // namespace zan::python
