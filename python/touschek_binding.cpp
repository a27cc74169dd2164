// _zan.touschek: the Touschek and residual-gas lifetimes with the local momentum acceptance, as
// zan touschek computes them (the library's TouschekStudy, tracking through
// TrackMomentumAcceptance), on a copy of the lattice's model.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/jobs/touschek_inputs.h"
#include "core/settings/settings_keys.h"
#include "python/bindings.h"
#include "python/interruptible.h"
#include "tracking/touschek/touschek_study.h"

namespace py = pybind11;

namespace zan::python {
namespace {

// Keyword names of the inputs 2..12, in SI with fractions, in the order they are applied (the
// harmonic number before the bunches, which may not exceed it), with the factor to the window's
// unit. `old` is the keyword an earlier version took in the window's unit: refused with a
// pointer to its successor, so that an old call fails loudly instead of being 100 times off.
struct InputName {
  const char* name;
  int input;
  double toWindow;  // window value = SI value * toWindow
  const char* old;
};
constexpr InputName kInputNames[] = {
    {"coupling_ratio", kTouschekCoupling, 100.0, "coupling"},
    {"beam_current", kTouschekCurrent, 1e3, "current"},
    {"rf_voltage", kTouschekVoltage, 1e-6, "voltage"},
    {"harmonic", kTouschekHarmonic, 1.0, nullptr},
    {"bunches", kTouschekBunches, 1.0, nullptr},
    {"ds", kTouschekDs, 1.0, nullptr},
    {"momentum_resolution", kTouschekResolution, 100.0, "dpp_resolution"},
    {"turns", kTouschekTurns, 1.0, nullptr},
    {"gas_z", kTouschekGasZ, 1.0, nullptr},
    {"gas_n", kTouschekGasN, 1.0, nullptr},
    {"gas_pressure", kTouschekPressure, 1e7, "pressure"},  // 1 pbar = 1e-7 Pa
};

// The SI unit of each keyword, for the message to an old caller.
const char* UnitText(const InputName& n) {
  if (n.toWindow == 100.0) return "a fraction";
  if (n.input == kTouschekCurrent) return "in A";
  if (n.input == kTouschekVoltage) return "in V";
  return "in Pa";
}

py::object Hours(const std::optional<double>& seconds) {
  if (!seconds) return py::none();
  return py::float_(*seconds / 3600.0);
}

py::array_t<double> Array(const std::vector<double>& v) { return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data()); }

py::dict RunTouschek(const Lattice& lattice, const py::dict& options, bool track, int threads) {
  for (const auto& item : options) {
    const std::string key = py::str(item.first);
    bool known = false;
    for (const InputName& n : kInputNames) {
      known = known || key == n.name;
      if (n.old != nullptr && key == n.old) {
        throw py::type_error("touschek() takes " + std::string(n.name) + " (" + UnitText(n) + ") instead of '" + key +
                             "' (in the window's unit)");
      }
    }
    if (!known) throw py::type_error("touschek() got an unexpected keyword argument '" + key + "'");
  }
  if (!options.contains("rf_voltage") || !options.contains("harmonic")) {
    throw py::type_error("touschek() needs the keyword arguments 'rf_voltage' and 'harmonic': the RF bucket of the "
                         "ring decides the acceptance and the bunch length");
  }
  SettingsStore settings;
  RegisterAllSettings(settings);
  const LatticeModel model = lattice.workspace->lattice;
  TouschekInputs inputs = TouschekInputsFromSettings(settings, model.glob.energy);
  std::optional<TouschekStudy> study;
  {
    py::gil_scoped_release release;
    study.emplace(model, inputs);
  }
  for (const InputName& n : kInputNames) {
    if (!options.contains(n.name)) continue;
    const double v = options[n.name].cast<double>();
    if (!std::isfinite(v)) throw py::value_error(std::string(n.name) + " must be a finite number");
    py::gil_scoped_release release;
    study->SetInput(n.input, v * n.toWindow);
  }
  if (const std::string failure = study->Failure(); !failure.empty()) throw CalculationError(failure);
  if (track) {
    AcceptanceResult acceptance;
    RunInterruptible([&](const std::atomic<bool>& stop) {
      ParallelOptions parallel;
      parallel.threads = threads;
      parallel.stop = &stop;
      acceptance = TrackMomentumAcceptance(study->Model(), study->Search(false), parallel);
    });
    study->ApplyAcceptance(acceptance);
  }
  py::dict outputs;
  const auto values = study->Outputs();
  for (size_t i = 0; i < values.size(); ++i) {
    const py::object value = std::isfinite(values[i]) ? py::object(py::float_(values[i])) : py::none();
    outputs[py::str(std::string(kTouschekOutputs[i].label))] = value;
  }
  const TouschekLifetimes& l = study->Lifetimes();
  std::vector<double> s, lin, pos, neg;
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (const TouschekSample& t : study->Samples()) {
    s.push_back(t.s);
    lin.push_back(t.maLin);
    pos.push_back(study->DynamicValid() ? t.maPos : none);
    neg.push_back(study->DynamicValid() ? t.maNeg : none);
  }
  py::dict samples;
  samples["s"] = Array(s);
  samples["ma_lin"] = Array(lin);
  samples["ma_pos"] = Array(pos);
  samples["ma_neg"] = Array(neg);
  py::dict parameters;
  for (const cli::TouschekSiOutput& o : cli::kTouschekSiOutputs) {
    const double v = values[static_cast<size_t>(o.output)] * o.toSi;
    parameters[o.key] = std::isfinite(v) ? py::object(py::float_(v)) : py::none();
  }
  py::dict d;
  d["outputs"] = outputs;
  d["parameters"] = parameters;
  d["lifetime_linear_h"] = l.totalLinearHours;
  d["lifetime_dynamic_h"] = l.totalDynamicHours ? py::object(py::float_(*l.totalDynamicHours)) : py::none();
  d["touschek_linear_h"] = l.touschekLinear / 3600.0;
  d["touschek_dynamic_h"] = Hours(l.touschekDynamic);
  d["gas_elastic_h"] = l.elastic / 3600.0;
  d["gas_bremsstrahlung_h"] = Hours(l.bremsstrahlung);
  d["warnings"] = study->Warnings();
  d["samples"] = samples;
  d["optics_failed"] = study->OpticsFailed();
  return d;
}

}  // namespace

void BindTouschek(py::module_& m) {
  m.def("touschek", &RunTouschek, py::arg("lattice"), py::arg("options"), py::arg("track") = false,
        py::arg("threads") = 0);
}

}  // namespace zan::python
