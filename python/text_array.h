// Texts as a numpy array of fixed-width unicode strings, filled directly in the array's
// buffer: no Python string object per element.
#pragma once

#include <pybind11/numpy.h>

#include <string>
#include <vector>

namespace zan::python {

// The array of the texts, byte by byte (lattice names and keywords are ASCII).
pybind11::array TextArray(const std::vector<std::string>& texts);

}  // namespace zan::python
