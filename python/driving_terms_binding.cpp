// Lattice.driving_terms: the 26 terms of the sextupole design as zan rdt computes them, keyed
// as its JSON object.
#include <pybind11/stl.h>

#include <complex>
#include <optional>
#include <sstream>
#include <string>

#include "cli/support/log_stream.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/chrom_terms.h"
#include "python/bindings.h"

namespace py = pybind11;

namespace zan::python {
namespace {

py::dict DrivingTerms(const Lattice& lattice, std::optional<int> periods, bool secondOrder, bool chromaticityFit) {
  // Zero is accepted; None leaves the number of periods as ChromInit sets it.
  if (periods && *periods < 0) throw py::value_error("periods needs a whole number of 0 or more");
  LatticeModel model = lattice.workspace->lattice;
  ChromOptions options;
  options.incqxx = options.incoct = secondOrder;
  options.inccr2 = chromaticityFit;
  ChromModel chrom;
  std::ostringstream messages;
  {
    // The GIL is released for this block only and is held again at its closing brace, before the
    // first Python object is built. Failures stay recorded in chrom until then and are raised
    // below.
    py::gil_scoped_release release;
    MessageLog log;
    cli::StreamLogSink sink(messages);
    // Declared after log and sink, so it is destroyed before them.
    cli::ScopedLogSink route(log, sink);
    ChromInit(chrom, model, options, log, nullptr);
    // The period count has to be set before EvaluateTerms, so that the terms are computed for the
    // requested number.
    if (chrom.periodicFound && periods) SetPeriods(chrom, *periods);
    if (chrom.periodicFound) EvaluateTerms(chrom);
  }
  if (!chrom.periodicFound) throw CalculationError("ChromInit found no periodic solution");
  // fit.valid counts only when the fit was requested; otherwise it is not looked at.
  if (chromaticityFit && !chrom.fit.valid) {
    throw CalculationError("the chromaticity fit found no periodic solution off momentum");
  }
  py::list terms;
  for (int t = 0; t < kChromTermCount; ++t) {
    const Cplx v = chrom.terms[static_cast<size_t>(t)];
    py::dict term;
    term["index"] = t;
    term["name"] = TermKeyName(t);
    term["re"] = v.real();
    term["im"] = v.imag();
    // The modulus of the complex term: re 3 and im 4 give abs 5.
    term["abs"] = std::abs(v);
    terms.append(term);
  }
  py::dict d;
  d["periods"] = chrom.periods;
  d["qx"] = chrom.qx;
  d["qy"] = chrom.qy;
  d["terms"] = terms;
  return d;
}

}  // namespace

void BindDrivingTerms(py::module_& m) {
  m.def("driving_terms", &DrivingTerms, py::arg("lattice"), py::arg("periods") = py::none(),
        py::arg("second_order") = false, py::arg("chromaticity_fit") = false);
}

}  // namespace zan::python
