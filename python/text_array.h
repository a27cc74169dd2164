// Texts as a numpy array of fixed-width unicode strings, filled directly in the array's
// buffer: no Python string object per element.
#pragma once

#include <pybind11/numpy.h>

#include <cstddef>
#include <functional>
#include <string>

namespace zan::python {

// The array of texts(0) ... texts(n - 1), ASCII (lattice names and keywords are).
pybind11::array TextArray(std::size_t n, const std::function<std::string(std::size_t)>& texts);

}  // namespace zan::python
