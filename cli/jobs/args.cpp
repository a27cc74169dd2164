#include "cli/jobs/args.h"

#include <algorithm>

namespace zan::cli {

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
      out.values[name] = words[++i];
    } else {
      error = "option " + name + " needs a value";
      return std::nullopt;
    }
    out.repeated[name].push_back(out.values[name]);
  }
  return out;
}

}  // namespace zan::cli
