/*
 * Turns option declarations into help text, and command-line words into checked values. Both sides
 * lean on Accepted, which words a rule in one place, so the help and a refusal describe the same
 * limits. ParseArgs walks the words from left to right, passes an option's value through
 * CheckOptionValue as soon as it is taken, and stops at the first bad word with `error` set. No
 * state is kept between calls.
 */
#include "cli/jobs/args.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/text/format.h"

namespace zan::cli {

namespace {

// "a whole number from 0 to 1024", "two numbers of at least 1 [mm]", "a text".
std::string Accepted(const ValueRule& rule) {
  std::ostringstream os;
  if (rule.kind == ValueKind::kText) return "a name (not empty)";
  const bool one = rule.maxCount == 1;
  // Counts above four fall back to digits. With minCount 1 and maxCount 2 the text begins "one or
  // two numbers separated by commas,"; the trailing comma leads into the " each ..." phrase below.
  static constexpr const char* kCounts[] = {"", "one", "two", "three", "four"};
  const auto count = [](int n) { return n >= 0 && n <= 4 ? std::string(kCounts[n]) : std::to_string(n); };
  if (one) {
    os << (rule.kind == ValueKind::kWhole ? "a whole number" : "a number");
  } else {
    os << (rule.minCount == rule.maxCount ? count(rule.maxCount) : count(rule.minCount) + " or " + count(rule.maxCount))
       << (rule.kind == ValueKind::kWhole ? " whole numbers" : " numbers") << " separated by commas,";
  }
  // Bounds left at their defaults of -1e300 and 1e300 mean no limit; the test against 1e299 spots
  // them without comparing doubles for equality.
  const bool hasLow = rule.low > -1e299, hasHigh = rule.high < 1e299;
  if (rule.aboveLow) {
    os << (one ? " above " : " each above ") << FormatGeneral(rule.low, 12);
    if (hasHigh) os << " and at most " << FormatGeneral(rule.high, 12);
  } else if (hasLow && hasHigh) {
    os << (one ? " from " : " each from ") << FormatGeneral(rule.low, 12) << " to " << FormatGeneral(rule.high, 12);
  } else if (hasLow) {
    os << (one ? " of at least " : " each at least ") << FormatGeneral(rule.low, 12);
  } else if (hasHigh) {
    os << (one ? " of at most " : " each at most ") << FormatGeneral(rule.high, 12);
  }
  if (*rule.unit != '\0') os << " [" << rule.unit << "]";
  return os.str();
}

constexpr size_t kHelpColumn = 26;  // where the help text starts
constexpr size_t kHelpWidth = 96;   // the longest help line

// `text` wrapped at blanks into lines of at most kHelpWidth columns, continued at kHelpColumn;
// the first line starts at `firstColumn`, already written by the caller.
void AppendWrapped(std::string& out, const std::string& text, size_t firstColumn) {
  size_t column = firstColumn;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // A line breaks only once it holds a word, so a word wider than the line goes out whole
    // instead of after an empty line. At column 90 a word of 5 letters still fits (90 + 1 + 5 =
    // 96), one of 6 wraps.
    if (column > kHelpColumn && column + 1 + word.size() > kHelpWidth) {
      out += "\n" + std::string(kHelpColumn, ' ');
      column = kHelpColumn;
    } else if (column > kHelpColumn) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = end + 1;
  }
  out += "\n";
}

}  // namespace

std::string OptionsHelp(const std::vector<OptionSpec>& options) {
  std::string out;
  std::string group;
  for (const OptionSpec& o : options) {
    // The heading follows a change of group from the option before, so options of one group must
    // be adjacent or their heading appears twice.
    if (o.group != group) {
      group = o.group;
      out += "\n" + group + ":\n";
    }
    std::string head = "  " + o.name + (o.value.empty() ? "" : " " + o.value);
    std::string text = o.help;
    if (o.rule.kind != ValueKind::kAny && o.rule.kind != ValueKind::kText) {
      text += (text.empty() ? "" : "; ") + Accepted(o.rule);
    }
    // A head of 25 characters would leave no blank before the help column, so its help starts on
    // the next line; one of 24 still fits, with two blanks.
    if (head.size() + 1 >= kHelpColumn) {
      out += head + "\n" + std::string(kHelpColumn, ' ');
    } else {
      out += head + std::string(kHelpColumn - head.size(), ' ');
    }
    AppendWrapped(out, text, kHelpColumn);
  }
  return out;
}

std::string CheckOptionValue(const OptionSpec& spec, const std::string& text) {
  const ValueRule& rule = spec.rule;
  if (rule.kind == ValueKind::kAny) return {};
  const std::string refused = spec.name + " needs " + Accepted(rule) + ", not \"" + text + "\"";
  if (rule.kind == ValueKind::kText) return TrimSpaces(text).empty() ? refused : std::string();
  std::vector<std::string> parts;
  size_t from = 0;
  // Empty parts are kept, so "1,2," counts as three parts and a rule for two numbers refuses it.
  for (size_t comma = text.find(','); ; comma = text.find(',', from)) {
    parts.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  if (static_cast<int>(parts.size()) < rule.minCount || static_cast<int>(parts.size()) > rule.maxCount) return refused;
  for (const std::string& part : parts) {
    const std::optional<double> v = ParseNumber(TrimSpaces(part));
    // NaN would pass both range comparisons, hence the separate test for finite values.
    if (!v || !std::isfinite(*v) || *v < rule.low || *v > rule.high) return refused;
    if (rule.aboveLow && *v == rule.low) return refused;
    if (rule.kind == ValueKind::kWhole && *v != std::floor(*v)) return refused;
  }
  return {};
}

std::optional<std::string> ParsedArgs::Value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> ParsedArgs::Values(const std::string& name) const {
  auto it = repeated.find(name);
  return it == repeated.end() ? std::vector<std::string>() : it->second;
}

std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& words,
                                    const std::vector<OptionSpec>& accepted, std::string& error) {
  ParsedArgs out;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--help" || word == "-h") {
      out.help = true;
      continue;
    }
    // A lone "-" or "--" is positional, and "--" does not end the options. A negative number
    // standing by itself is looked up as an option name.
    if (word.size() < 2 || word[0] != '-' || word == "--") {
      out.positional.push_back(word);
      continue;
    }
    std::string name = word;
    std::optional<std::string> inlineValue;
    if (const size_t eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
      name = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    auto spec = std::find_if(accepted.begin(), accepted.end(),
                             [&](const OptionSpec& s) { return s.name == name; });
    if (spec == accepted.end()) {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (!spec->takesValue) {
      if (inlineValue) {
        error = "option " + name + " takes no value";
        return std::nullopt;
      }
      out.flags.insert(name);
      continue;
    }
    if (inlineValue) {
      out.values[name] = *inlineValue;
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it looks like, so "--dpp -1" works; for the same reason
      // "--help" right after such an option becomes its value.
      out.values[name] = words[++i];
    } else {
      error = "option " + name + " needs a value";
      return std::nullopt;
    }
    if (std::string why = CheckOptionValue(*spec, out.values[name]); !why.empty()) {
      error = std::move(why);
      return std::nullopt;
    }
    // `values` holds just the last value given, so an option that may be repeated has to be
    // collected here as well.
    out.repeated[name].push_back(out.values[name]);
  }
  return out;
}

}  // namespace zan::cli
