#include "python/text_array.h"

#include <algorithm>
#include <vector>

namespace zan::python {

pybind11::array TextArray(std::size_t n, const std::function<std::string(std::size_t)>& texts) {
  std::vector<std::string> cells(n);
  std::size_t width = 1;
  for (std::size_t i = 0; i < n; ++i) {
    cells[i] = texts(i);
    width = std::max(width, cells[i].size());
  }
  // numpy's "U" strings: `width` UCS-4 code units per element, zero padded.
  pybind11::array array(pybind11::dtype("<U" + std::to_string(width)), std::vector<pybind11::ssize_t>{static_cast<pybind11::ssize_t>(n)});
  auto* out = static_cast<char32_t*>(array.mutable_data());
  std::fill(out, out + n * width, U'\0');
  for (std::size_t i = 0; i < n; ++i) {
    std::transform(cells[i].begin(), cells[i].end(), out + i * width,
                   [](char c) { return static_cast<char32_t>(static_cast<unsigned char>(c)); });
  }
  return array;
}

}  // namespace zan::python
