// zan.read and the Lattice object: its elements, variables and positions, set, save, export.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/support/log_stream.h"
#include "cli/jobs/match_job.h"
#include "cli/jobs/optics_job.h"
#include "core/files/document.h"
#include "core/files/export_files.h"
#include "core/files/import/import_files.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"
#include "optics/knobs/named_strength.h"
#include "optics/output/optics_table_export.h"
#include "python/bindings.h"
#include "python/lattice_text.h"
#include "python/text_array.h"

namespace py = pybind11;

namespace zan::python {
namespace {

std::string WithoutTrailingNewlines(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Reads and expands the file as every zan command does (cli::LoadLattice).
Lattice Read(const std::string& path, const std::optional<std::string>& segment) {
  Lattice lattice;
  lattice.workspace = std::make_shared<Workspace>();
  std::ostringstream messages, out, err;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = cli::LoadLattice(*lattice.workspace, path, ToUpper(segment.value_or("")), {out, err}, &messages);
  }
  if (!ok) throw LatticeError(LatticeTextAsUtf8(WithoutTrailingNewlines(messages.str() + err.str())));
  lattice.messages = LatticeTextAsUtf8(WithoutTrailingNewlines(messages.str()));
  return lattice;
}

// A MAD-X or elegant file as a lattice (zan import): `format` "madx" or "elegant", or from the
// extension; the sequence or line to use as MAD-X's USE. The reader's messages are the
// lattice's messages; a file that cannot be imported raises them.
Lattice Import(const std::string& path, const std::optional<std::string>& format,
               const std::optional<std::string>& sequence) {
  import::ImportOptions options;
  if (format) {
    options.format = import::ImportFormatFromCode(*format);
    if (!options.format) throw py::value_error("format needs \"zan\", \"madx\" or \"elegant\", not \"" + *format + "\"");
  }
  options.line = sequence.value_or("");
  Lattice lattice;
  lattice.workspace = std::make_shared<Workspace>();
  import::ImportResult result;
  {
    py::gil_scoped_release release;
    result = import::ImportLatticeFile(path, options, lattice.workspace->lattice);
  }
  std::string messages;
  for (const import::ImportMessage& m : result.messages) messages += import::FormatMessage(m) + "\n";
  if (!result.ok) throw LatticeError(WithoutTrailingNewlines(messages + path + " not imported"));
  lattice.messages = WithoutTrailingNewlines(messages);
  return lattice;
}

// One tuple (name, kind, length, strength, unit, settable) per distinct name of the working
// elements; strength and unit are those of the kind's knob (None for kinds without one).
py::list Elements(const Lattice& lattice) {
  LatticeModel& model = lattice.workspace->lattice;
  MessageLog unused;  // GetKnobValue traces every read
  std::set<std::string> seen;
  py::list out;
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    const Element& e = model.latticeElements[i];
    if (!IsValidKind(e.kind) || !seen.insert(e.name).second) continue;
    const KindInfo& kind = Kind(e.kind);
    const bool knob = !kind.knobLabel.empty();
    out.append(py::make_tuple(
        e.name, ToUpper(kind.name), e.length,
        knob ? py::object(py::float_(GetKnobValue(model, static_cast<int>(i), 0, unused))) : py::object(py::none()),
        knob ? py::object(py::str(std::string(kind.knobLabel))) : py::object(py::none()), KnobCanChange(e)));
  }
  return out;
}

py::dict Variables(const Lattice& lattice) {
  py::dict out;
  for (const Variable& v : lattice.workspace->lattice.variables) out[py::str(v.name)] = v.value;
  return out;
}

// The NAME and KEYWORD columns of the optics table, rows 0 (the start) ... N.
py::dict RowLabels(const Lattice& lattice) {
  const LatticeModel& model = lattice.workspace->lattice;
  const auto n = static_cast<size_t>(model.LatticeCount()) + 1;
  std::vector<std::string> names(n), keywords(n);
  for (size_t j = 0; j < n; ++j) {
    OpticsRowLabel label = OpticsTableRowLabel(model, static_cast<int>(j));
    names[j] = std::move(label.name);
    keywords[j] = std::move(label.keyword);
  }
  py::dict d;
  d["NAME"] = TextArray(names);
  d["KEYWORD"] = TextArray(keywords);
  return d;
}

// s at the centres of positions 1 ... N.
py::array_t<double> Centres(const Lattice& lattice) {
  const LatticeModel& model = lattice.workspace->lattice;
  const auto n = static_cast<size_t>(model.LatticeCount());
  py::array_t<double> s(static_cast<py::ssize_t>(n));
  double* out = s.mutable_data();
  for (size_t j = 0; j < n; ++j) out[j] = model.lattice[j + 1].s;
  return s;
}

void Set(Lattice& lattice, const std::string& name, double value) {
  const StrengthChange change = SetNamedStrength(lattice.workspace->lattice, name, value, &lattice.workspace->diag);
  if (!change.ok) throw LatticeError(change.message);
}

// Files get the strengths set since reading: the working copies go over the definitions.
void CommitChanges(LatticeModel& model) {
  FixedAnswer yes(Answer::kYes);
  CommitOrRevert(model, yes);
}

// As zan save: ZAN's own format, lower case; the lattice takes the file's name (Save as). The
// writer keeps every digit of the strengths a matching has moved.
void Save(Lattice& lattice, const std::string& path) {
  LatticeModel& model = lattice.workspace->lattice;
  CommitChanges(model);
  model.latticeFileName = path;
  const std::string text = cli::MatchedLatticeText(model);
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = WriteLowerCaseFile(path, text);
  }
  if (!ok) throw LatticeError("could not write " + path);
}

// As zan export: the input of another code.
void Export(Lattice& lattice, const std::string& path, const std::string& to) {
  const std::optional<LatticeFormat> format = LatticeFormatFromCode(to);
  if (!format || *format == LatticeFormat::kZan) {
    throw py::value_error("to needs one of tracy, elegant, madx, bmad, not \"" + to + "\"");
  }
  Workspace& workspace = *lattice.workspace;
  CommitChanges(workspace.lattice);
  // With the GIL held: the text is generated from the model, which set may change.
  std::ostringstream out, errors;
  cli::StreamLogSink sink(out, &errors);
  cli::ScopedLogSink route(workspace.log, sink);
  if (!WriteLatticeFile(workspace, *format, path)) throw LatticeError(WithoutTrailingNewlines(errors.str()));
}

}  // namespace

void BindLattice(py::module_& m) {
  py::class_<Lattice>(m, "Lattice", "A read and expanded lattice (use zan.read)")
      .def_property_readonly("messages", [](const Lattice& l) { return l.messages; })
      .def_property_readonly("file", [](const Lattice& l) { return l.workspace->lattice.latticeFileName; })
      .def_property_readonly("segment",
                             [](const Lattice& l) { return TrimSpaces(l.workspace->lattice.activeSegment); })
      .def_property_readonly("title",
                             [](const Lattice& l) { return LatticeTextAsUtf8(l.workspace->lattice.glob.title); })
      .def_property_readonly("energy", [](const Lattice& l) { return l.workspace->lattice.glob.energy; })
      .def_property_readonly("periods", [](const Lattice& l) { return l.workspace->lattice.glob.periods; })
      .def("elements", &Elements)
      .def("variables", &Variables)
      .def("row_labels", &RowLabels)
      .def("centres", &Centres)
      .def("set", &Set, py::arg("name"), py::arg("value"))
      .def("save", &Save, py::arg("path"))
      .def("export", &Export, py::arg("path"), py::arg("to"));
  m.def("read", &Read, py::arg("path"), py::arg("segment") = py::none());
  m.def("import_lattice", &Import, py::arg("path"), py::arg("format") = py::none(), py::arg("sequence") = py::none());
}

}  // namespace zan::python
