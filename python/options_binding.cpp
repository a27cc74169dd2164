// check_option: a Python method's argument checked with the declaration of the command option
// it mirrors, so that the method refuses what the command refuses, with the same message
// (naming the Python argument instead of the option).
#include <string>

#include "cli/jobs/shared_options.h"
#include "python/bindings.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// `value` is the option's text as the command would be given it ("5,4" for a pair).
void CheckOption(const std::string& option, const std::string& argument, const std::string& value) {
  for (cli::OptionSpec spec : cli::SharedOptions()) {
    if (spec.name != option) continue;
    spec.name = argument;
    if (const std::string why = cli::CheckOptionValue(spec, value); !why.empty()) throw py::value_error(why);
    return;
  }
  throw py::key_error("no declaration of the option " + option);
}

}  // namespace

void BindOptionChecks(py::module_& m) {
  m.def("check_option", &CheckOption, py::arg("option"), py::arg("argument"), py::arg("value"));
}

}  // namespace zan::python
