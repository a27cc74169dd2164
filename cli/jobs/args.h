// A small command-line parser for the zan subcommands: positional arguments,
// "--name value" / "--name=value" options and "--flag" switches.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zan::cli {

// What an option's value may be: checked by ParseArgs before a command starts any work, and by
// the Python method that mirrors the command (CheckOptionValue), so that both refuse the same
// values with the same message.
enum class ValueKind {
  kAny,     // any text (the command reads it)
  kText,    // a text that is not empty
  kWhole,   // whole numbers
  kNumber,  // finite numbers
};

struct ValueRule {
  ValueKind kind = ValueKind::kAny;
  int minCount = 1, maxCount = 1;  // numbers separated by commas
  double low = -1e300, high = 1e300;  // every number within [low, high]
  bool aboveLow = false;              // and above low, not equal to it
  const char* unit = "";              // shown in the message, e.g. "mm"
};

// One option of a command: what the parser accepts and what --help says about it. The help line
// is "  NAME VALUE   help; accepted values" with the accepted values written from `rule`.
struct OptionSpec {
  std::string name;       // "--segment" or a short alias such as "-o"
  bool takesValue = true;
  ValueRule rule = {};
  std::string value;      // the value's placeholder in the help ("N", "AX,AY"); empty for a switch
  std::string help;       // what the option does, its unit and default
  std::string group = {};  // a heading printed before the first option of a new group
};

// The "Options:" part of a command's help, one entry per option in the order given.
std::string OptionsHelp(const std::vector<OptionSpec>& options);

// Empty when `text` obeys the option's rule, else the message for wrong usage, naming the option
// and what it accepts: "--threads needs a whole number from 0 to 1024, not \"-1\"".
std::string CheckOptionValue(const OptionSpec& spec, const std::string& text);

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

// Parses argv-style words against the accepted options and checks every value against its
// option's rule. On bad usage returns nothing and sets `error` to a one-line explanation.
std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& words,
                                    const std::vector<OptionSpec>& accepted, std::string& error);

}  // namespace zan::cli
