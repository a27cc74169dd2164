// Any text given to the expression evaluator ends with a value or an error, never a crash or
// a hang. The first line is evaluated; each further line "NAME=expression" defines a variable
// (without the reader's checks, so cycles and forward references occur as after editing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/expressions/expression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  std::vector<zan::Variable> variables;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    zan::Variable variable;
    variable.name = std::string(lines[i].substr(0, equals));
    if (equals != std::string_view::npos) variable.expression = std::string(lines[i].substr(equals + 1));
    variable.value = static_cast<double>(i);
    variables.push_back(std::move(variable));
  }
  zan::ExpressionEvaluator evaluator(variables);
  evaluator.Evaluate(lines[0]);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const std::string name = variables[i].name;
    const std::string expression = variables[i].expression;
    evaluator.Evaluate(expression);
    zan::FindWholeName(name, lines[0]);
    zan::ReplaceWholeName(lines[0], name, expression);
  }
  return 0;
}
