#include "core/settings/settings_keys.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zan {
namespace {

// Registers keys one after the other and remembers whether every one was taken.
class Registrar {
 public:
  explicit Registrar(SettingsStore& store) : store_(store) {}

  void Add(std::string_view key, double defaultValue) {
    ok_ = store_.RegisterSetting(key, defaultValue) && ok_;
  }
  void Add(std::initializer_list<std::string_view> keys, double defaultValue) {
    for (std::string_view key : keys) Add(key, defaultValue);
  }
  bool ok() const { return ok_; }

 private:
  SettingsStore& store_;
  bool ok_ = true;
};

// Optics window: size, position, momentum multiplier; envelope dialog.
void RegisterOptics(Registrar& r) {
  r.Add({"optic/width", "optic/height"}, 0);
  r.Add({"optic/left", "optic/top"}, -1);
  r.Add("optic/dpmult", 1);
  r.Add("envel/erat", 10);
  r.Add({"envel/emix", "envel/emiy", "envel/sdpp"}, 1);
}

// Sextupole optimiser: step limits, amplitudes, targets, term weights, options.
void RegisterChromaticity(Registrar& r) {
  r.Add("chrom/kmax", 10);
  r.Add("chrom/kstp", 0.01);
  r.Add("chrom/omax", 100);
  r.Add("chrom/ostp", 0.1);
  r.Add("chrom/dmax", 1000);
  r.Add("chrom/dstp", 1);
  r.Add({"chrom/2jx", "chrom/2jy"}, 30);
  r.Add("chrom/dpp", 3);
  r.Add("chrom/rfac", 4);
  r.Add("chrom/dpnd", 1e-05);
  r.Add("chrom/mamp", 1);
  r.Add({"chrom/tarc1x", "chrom/tarc1y", "chrom/tarc2x", "chrom/tarc2y", "chrom/tarc3x",
         "chrom/tarc3y", "chrom/tarqxx", "chrom/tarqxy", "chrom/tarqyy"},
        0);
  // Weight exponents of the 26 terms, two-digit index; terms 0 and 1 are off by default.
  for (int term = 0; term <= 25; ++term) {
    const char digits[2] = {static_cast<char>('0' + term / 10), static_cast<char>('0' + term % 10)};
    r.Add("chrom/hw" + std::string(digits, 2), term <= 1 ? 0 : 1);
  }
  r.Add({"chrom/inc2q", "chrom/incqxx"}, 1);
  r.Add({"chrom/inccr2", "chrom/incoct"}, 0);
}

// Matching window: targets, their check boxes, knobs, method parameters.
void RegisterMatching(Registrar& r) {
  constexpr std::array<std::string_view, 18> kTargets = {
      "bxf", "axf", "byf", "ayf", "disf", "dipf", "oxf", "oxpf", "qx",
      "qy",  "bxi", "axi", "byi", "ayi",  "disi", "dipi", "oxi", "oxpi"};
  // Beta functions are selected by default, everything else is not.
  auto defaultFor = [](std::string_view target) {
    return target == "bxf" || target == "byf" || target == "bxi" || target == "byi" ? 1.0 : 0.0;
  };
  for (std::string_view prefix : {"match/", "match/c"}) {
    for (std::string_view target : kTargets)
      r.Add(std::string(prefix) + std::string(target), defaultFor(target));
  }
  for (int knob = 1; knob <= 20; ++knob) r.Add("match/kn_" + std::to_string(knob), 0);
  r.Add("match/iini", 0);
  r.Add("match/imat", 1);
  r.Add("match/imid", 0);
  r.Add("match/step", 200);
  r.Add("match/prec", 1e-06);
  r.Add("match/frac", 1);
}

// Phase-space tracking (first group), off-momentum window and its fit targets.
void RegisterPhaseSpaceAndMomentum(Registrar& r) {
  r.Add("trackp/texp", 3);
  r.Add("trackp/delq", 0.05);
  r.Add("trackp/dthr", 1e-07);
  r.Add("trackp/pid", 0.001);
  r.Add("trackp/relf", 1e-06);
  r.Add("tshift/range", 3);
  r.Add("tshift/steps", 50);
  r.Add({"tshift/lef", "tshift/top", "tshift/wid", "tshift/hei"}, 0);
  r.Add("tshift/nford", 2);
  r.Add({"tshift/pmode", "tshift/tmode"}, 0);
  // Target coefficients A1..A12 of each fitted quantity: tmom/qx1 ... tmom/qx12, then qy, dpath.
  for (std::string_view quantity : {"qx", "qy", "dpath"}) {
    for (int k = 1; k <= 12; ++k) r.Add("tmom/" + std::string(quantity) + std::to_string(k), 0);
  }
}

// Geometry window: placement, start point, symbol sizes of the floor plan.
void RegisterGeometry(Registrar& r) {
  r.Add({"tgeom/lef", "tgeom/top", "tgeom/wid", "tgeom/hei", "tgeom/xini", "tgeom/yini",
         "tgeom/aini"},
        0);
  r.Add("tgeom/beyw", 0.5);
  r.Add("tgeom/quyw", 0.7);
  r.Add("tgeom/mpyw", 0.6);
  r.Add({"tgeom/mpyl", "tgeom/unyw"}, 0.2);
  r.Add("tgeom/xrbl", 1);
  r.Add("tgeom/driw", 0.06);
  r.Add("tgeom/monw", 0.15);
  r.Add({"tgeom/corw", "tgeom/corl"}, 0.1);
  r.Add("tgeom/marl", 0.01);
}

// Phase-space tracking (second group), tune diagram, Touschek and dynamic-aperture
// windows, sextupole-vector plot.
void RegisterTracking(Registrar& r) {
  r.Add("trackp/ntush", 50);
  r.Add("trackp/tcoup", 10);
  r.Add({"trackp/aperx", "trackp/apery"}, 30);
  r.Add("tdiag/size", 300);
  r.Add("tdiag/qrang", 0.5);
  r.Add("tdiag/order", 3);
  r.Add({"tdiag/skew", "tdiag/nsys"}, 0);
  r.Add({"trackt/coup", "trackt/itot", "trackt/nbun", "trackt/volt", "trackt/harm"}, 1);
  r.Add("trackt/dels", 0.1);
  r.Add("trackt/delp", 1e-06);
  r.Add("trackt/ntur", 100);
  r.Add({"trackt/gasz", "trackt/gasn", "trackt/gasp"}, 1);
  r.Add("trackt/wid", 1000);
  r.Add("trackd/dppr", 0.03);
  r.Add("trackd/ntur", 100);
  r.Add("trackd/nray", 3);
  r.Add("trackd/reso", 1e-05);
  r.Add("trackd/ngrx", 5);
  r.Add("trackd/ngry", 4);
  r.Add("trackd/ngrp", 3);
  r.Add({"trackd/dmode", "trackd/dmeth"}, 0);
  r.Add("trackd/wid", 800);
  r.Add("trackd/hgt", 450);
  r.Add("svect/size", 300);
}

}  // namespace

bool RegisterAllSettings(SettingsStore& store) {
  Registrar r(store);
  RegisterOptics(r);
  RegisterChromaticity(r);
  RegisterMatching(r);
  RegisterPhaseSpaceAndMomentum(r);
  RegisterGeometry(r);
  RegisterTracking(r);
  return r.ok();
}

}  // namespace zan
