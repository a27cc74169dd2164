/*
 * Turns foreign names into valid, unique ones and remembers each result, so that a source name
 * maps the same way every time. Map consults the table's map first; on a miss it cleans the
 * characters and passes the candidate to Unique. Unique adjusts it until the set of taken names
 * lacks it, then claims it there. Fresh claims from the same element set, so the two cannot
 * collide.
 */
#include "core/files/import/import_names.h"

#include "core/files/lattice_reader_elements.h"
#include "core/model/lattice_model.h"

namespace zan::import {
namespace {

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keys the lattice file reads as global parameters or side files, never as variables.
constexpr std::string_view kReservedKeys[] = {
    "ENERGY", "BETAX", "ALPHAX", "BETAY", "ALPHAY", "ETAX", "ETAXP", "ETAY", "ETAYP", "ORBITX", "ORBITXP",
    "ORBITY", "ORBITYP", "DPP", "TITLE", "ALLOCATION", "CALIBRATION", "NPER"};

bool Reserved(const std::string& name) {
  for (std::string_view key : kReservedKeys) {
    if (name == key) return true;
  }
  return false;
}

}  // namespace

bool NameMapper::Has(Table table, const std::string& source) const {
  return (table == Table::kElements ? elements_ : variables_).contains(source);
}

const std::string& NameMapper::Map(Table table, const std::string& source) {
  auto& map = table == Table::kElements ? elements_ : variables_;
  if (const auto it = map.find(source); it != map.end()) return it->second;
  std::string candidate;
  for (const char c : source) {
    if (IsLetter(c) || IsDigit(c)) {
      candidate += c;
    } else if (table == Table::kElements) {
      candidate += '_';  // "MQ.1" -> "MQ_1"
    }
  }
  const std::string& name = map.emplace(source, Unique(table, candidate)).first->second;
  if (name != source) renamed_.emplace_back(source, name);
  return name;
}

// Unique does not filter characters, so `base` must already hold valid ones. Nothing is remembered
// by source: a second call with the same base gives another name.
std::string NameMapper::Fresh(const std::string& base) { return Unique(Table::kElements, base); }

std::string NameMapper::Unique(Table table, std::string candidate) {
  const bool elements = table == Table::kElements;
  const size_t limit = elements ? kMaxNameLength : kMaxKeywordLength;
  if (candidate.empty() || !IsLetter(candidate.front())) candidate.insert(0, "X");
  if (elements && FindKindWord(candidate)) candidate.insert(0, "X");
  if (!elements && Reserved(candidate)) candidate.insert(0, "X");
  // Cut after the prefixes, which could otherwise push the name past the limit.
  candidate.resize(std::min(candidate.size(), limit));
  auto& taken = elements ? takenElements_ : takenVariables_;
  std::string name = candidate;
  for (int n = 1; taken.contains(name) || (!elements && Reserved(name)); ++n) {
    const std::string suffix = std::to_string(n);
    // The number replaces the tail when there is no room: with "ABCDEFGHIJKLMNO" taken, the next
    // is "ABCDEFGHIJKLMN1".
    name = candidate.substr(0, std::min(candidate.size(), limit - suffix.size())) + suffix;
  }
  taken.insert(name);
  return name;
}

}  // namespace zan::import
