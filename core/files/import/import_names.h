// Names for ZAN's format from the names of a foreign file. Elements and segments share one
// table of names: at most 15 characters, a letter first, then letters, digits and "_", and not
// beginning with a kind word (a segment whose first item began with "DRIFT" would read as an
// element). Variables have their own table: at most 12 characters of letters and digits (an
// expression cannot hold "_"), and none of the global keys. A name that has to change gets a
// unique valid one, and the change is listed.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zan::import {

class NameMapper {
 public:
  enum class Table { kElements, kVariables };

  // The ZAN name of a source name (upper case) in the table, made on first use.
  const std::string& Map(Table table, const std::string& source);
  // Whether the source name has a ZAN name in the table already.
  bool Has(Table table, const std::string& source) const;
  // A fresh element/segment name built from `base` (for the pieces ZAN adds itself).
  std::string Fresh(const std::string& base);

  // Source names that changed, with their ZAN names, in the order they were made.
  const std::vector<std::pair<std::string, std::string>>& Renamed() const { return renamed_; }

 private:
  std::string Unique(Table table, std::string candidate);

  std::unordered_map<std::string, std::string> elements_, variables_;
  std::unordered_set<std::string> takenElements_, takenVariables_;
  std::vector<std::pair<std::string, std::string>> renamed_;
};

}  // namespace zan::import
