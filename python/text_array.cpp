/*
 * Packs byte strings into one numpy array, with every element as wide as the longest text.
 */
#include "python/text_array.h"

#include <algorithm>

namespace zan::python {

pybind11::array TextArray(const std::vector<std::string>& texts) {
  // Starting at 1 keeps the width nonzero for an empty list or only empty texts.
  std::size_t width = 1;
  for (const std::string& text : texts) width = std::max(width, text.size());
  // numpy's "U" strings: `width` UCS-4 code units per element, zero padded.
  pybind11::array array(pybind11::dtype("<U" + std::to_string(width)),
                        std::vector<pybind11::ssize_t>{static_cast<pybind11::ssize_t>(texts.size())});
  auto* out = static_cast<char32_t*>(array.mutable_data());
  std::fill(out, out + texts.size() * width, U'\0');
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Going through unsigned char keeps bytes above 127 from sign-extending into huge code points.
    std::transform(texts[i].begin(), texts[i].end(), out + i * width,
                   [](char c) { return static_cast<char32_t>(static_cast<unsigned char>(c)); });
  }
  return array;
}

}  // namespace zan::python
