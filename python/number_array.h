// Numbers of a result as a fresh numpy array (a copy: the result is gone after the call).
#pragma once

#include <pybind11/numpy.h>

#include <algorithm>
#include <vector>

namespace zan::python {

template <typename T>
pybind11::array_t<T> NumberArray(const std::vector<T>& values) {
  pybind11::array_t<T> array(static_cast<pybind11::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

}  // namespace zan::python
