// A small command-line parser for the zan subcommands: positional arguments,
// "--name value" / "--name=value" options and "--flag" switches.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zan::cli {

struct OptionSpec {
  std::string name;       // "--segment" or a short alias such as "-o"
  bool takesValue = true;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // option name -> value (the last one given)
  std::map<std::string, std::vector<std::string>> repeated;  // option name -> every value, in order
  std::set<std::string> flags;
  bool help = false;

  std::optional<std::string> Value(const std::string& name) const;
  // Every value of an option that may be given several times; empty when not given.
  std::vector<std::string> Values(const std::string& name) const;
  bool Has(const std::string& name) const { return flags.count(name) > 0 || values.count(name) > 0; }
};

// Parses argv-style words against the accepted options. On bad usage returns nothing and sets
// `error` to a one-line explanation.
std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& words,
                                    const std::vector<OptionSpec>& accepted, std::string& error);

}  // namespace zan::cli
