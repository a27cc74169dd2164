/*
 * Strips the padding from the term table's display names and derives single-blank script keys from
 * them.
 */
#include "nonlinear/chrom_terms.h"

namespace zan {

std::string_view TrimmedTermName(int term) {
  std::string_view name = kChromTerms[static_cast<size_t>(term)].name;
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

std::string TermKeyName(int term) {
  std::string key;
  for (const char c : TrimmedTermName(term)) {
    // A blank is dropped only after another blank, so "3Qx     H30000" becomes "3Qx H30000".
    if (c != ' ' || key.empty() || key.back() != ' ') key += c;
  }
  return key;
}

}  // namespace zan
