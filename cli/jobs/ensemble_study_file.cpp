/*
 * Carries an EnsembleDescription between the command line, the study file and memory. Both readers
 * fill the description field by field and end in Check, so options and files obey one set of range
 * rules; a refused input ends in a message, on the stream or in the error string. The tables at
 * the top pair names with members or enum values and drive the writer as well as the readers,
 * which keeps the text of EnsembleStudyYaml readable by ReadEnsembleStudyYaml. The lattice digest
 * in that text is handed in by the caller; FileSha256 computes a digest of that form.
 */
#include "cli/jobs/ensemble_study_file.h"

#include <openssl/evp.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/jobs/orbit_options.h"
#include "cli/jobs/shared_options.h"
#include "cli/jobs/touschek_inputs.h"
#include "core/text/format.h"

namespace zan::cli {

namespace {

// The Touschek inputs an ensemble takes: option, key in the study file, input number. They are
// brought into their table ranges here; the bound of ds that depends on the circumference is
// applied by the analysis, which knows the ring.
struct TouschekOption {
  const char* option;
  const char* key;
  int input;
};
// One row serves the option reader, the file writer and the file reader. The option names must be
// those EnsembleStudyOptions offers, which is why the tracking turns stand here as --ma-turns.
constexpr TouschekOption kTouschekOptions[] = {
    {"--coupling", "coupling_percent", kTouschekCoupling}, {"--current", "current_ma", kTouschekCurrent},
    {"--voltage", "voltage_mv", kTouschekVoltage},         {"--harmonic", "harmonic", kTouschekHarmonic},
    {"--bunches", "bunches", kTouschekBunches},            {"--ds", "ds_m", kTouschekDs},
    {"--dpp-resolution", "dpp_resolution_percent", kTouschekResolution},
    {"--ma-turns", "turns", kTouschekTurns},               {"--gas-z", "gas_z", kTouschekGasZ},
    {"--gas-n", "gas_n", kTouschekGasN},                   {"--pressure", "pressure_pbar", kTouschekPressure},
};

struct PlaneName {
  DaPlane plane;
  const char* name;
};
// EnsembleStudyYaml indexes this table with the enum's numeric value, so the rows must stay in the
// order of DaPlane's values. The two readers search it by name and do not depend on the order.
constexpr PlaneName kPlanes[] = {{DaPlane::kXY, "xy"}, {DaPlane::kXDpp, "xdp"}, {DaPlane::kDppY, "ydp"}};

// The misalignment fields of the study file: key and member, in metres or radians.
struct ErrorField {
  const char* key;
  double MisalignmentInputs::*field;
};
// A row added here is both written and read without further code. In a study file's errors block
// an absent key of this table reads as 0.
constexpr ErrorField kErrorFields[] = {
    {"element_dx_m", &MisalignmentInputs::elementDx}, {"element_dy_m", &MisalignmentInputs::elementDy},
    {"element_roll_rad", &MisalignmentInputs::elementRoll}, {"girder_dx_m", &MisalignmentInputs::girderDx},
    {"girder_dy_m", &MisalignmentInputs::girderDy},   {"girder_roll_rad", &MisalignmentInputs::girderRoll},
    {"joint_dx_m", &MisalignmentInputs::jointDx},     {"joint_dy_m", &MisalignmentInputs::jointDy},
};
// The order matters: the writer pairs indices 0, 1 and 2 with dx, dy and roll, and the reader
// brace-initialises the per-kind errors in the same order.
constexpr const char* kClassFields[] = {"dx_m", "dy_m", "roll_rad"};

// NaN fails the comparison with its own floor and an infinity fails a bound, so a value that
// passes can be cast to int without loss as long as both bounds fit an int.
bool Whole(double x, double low, double high) { return x == std::floor(x) && x >= low && x <= high; }

// The checks shared by options and study files; empty when the description is sound.
std::string Check(const EnsembleDescription& d) {
  // The first broken rule decides the message; later ones are not looked at.
  if (d.seeds < 1) return "the number of seeds must be at least 1";
  for (double v : {d.strengthErrors.quad, d.strengthErrors.bend, d.strengthErrors.sext}) {
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    // 0 passes and 1 does not.
    if (!(v >= 0.0 && v < 1.0)) return "a strength error (rms dK/K) must lie from 0 to below 1";
  }
  if (d.correction.iterations < 1 || d.correction.iterations > 1000) return "the iterations must lie from 1 to 1000";
  if (d.da.turns < 1) return "the dynamic aperture needs at least 1 turn";
  for (int e : {d.da.exponentX, d.da.exponentY, d.da.exponentP}) {
    // The message spells out 1 and 10, so it has to change together with kMinGridExponent and
    // kMaxGridExponent.
    if (e < kMinGridExponent || e > kMaxGridExponent) return "the grid exponents must lie from 1 to 10";
  }
  return {};
}

}  // namespace

// Builds the option list in three groups after the segment option; the group text is stamped on
// whole lists, so an option added to a list lands under the right heading by itself.
std::vector<OptionSpec> EnsembleStudyOptions() {
  // Takes the list by value and returns the stamped copy, so the caller's list keeps its old group
  // text.
  const auto grouped = [](std::vector<OptionSpec> options, const std::string& group) {
    for (OptionSpec& o : options) o.group = group;
    return options;
  };
  const auto append = [](std::vector<OptionSpec>& to, const std::vector<OptionSpec>& more) {
    to.insert(to.end(), more.begin(), more.end());
  };
  std::vector<OptionSpec> options = {SegmentOption()};
  std::vector<OptionSpec> errors = MisalignmentOptions();
  for (const char* kind : {"quad", "bend", "sext"}) {
    // The kind is compared as a std::string because two const char pointers would compare
    // addresses, not letters.
    errors.push_back({std::string("--") + kind + "-dk", true, {ValueKind::kNumber}, "F",
                      std::string("rms relative strength error dK/K of the ") +
                          (kind == std::string("quad") ? "quadrupoles" : kind == std::string("bend") ? "bends' gradients"
                                                                                                       : "sextupoles") +
                          " [fraction]"});
  }
  append(options, grouped(errors, "Errors (as zan orbit; rms values before the cut)"));
  std::vector<OptionSpec> corrections = CorrectionOptions();
  corrections.push_back({"--tune-families", true, {ValueKind::kText}, "QF,QD",
                         "then the tunes back to the design's with two quadrupole families (every magnet of the "
                         "name, by a common factor)"});
  corrections.push_back({"--chroma-families", true, {ValueKind::kText}, "SF,SD",
                         "then the chromaticities back to the design's with two sextupole families"});
  append(options, grouped(corrections, "Corrections"));
  std::vector<OptionSpec> analyses = {
      {"--da", false, {}, "", "dynamic aperture on the default grid of zan da"},
      {"--da-plane", true, {ValueKind::kText}, "P", "xy, xdp or ydp (default xy)"},
      {"--da-turns", true, {ValueKind::kWhole, 1, 1, 1.0, 1e9}, "N", "turns (default 100)"},
      {"--da-grid", true, DaGridOption().rule, "EX,EY", "grid exponents (default as zan da)"},
      {"--touschek", false, {}, "", "tracked momentum acceptance and Touschek lifetime, with the inputs of zan touschek (--voltage and "
       "--harmonic required)"}};
  // Copies each spec, since the name may change: plain --turns would not say which tracking it
  // means next to --da-turns, and kTouschekOptions looks the value up as --ma-turns.
  for (OptionSpec input : TouschekInputOptionSpecs()) {
    if (input.name == "--turns") {
      input.name = "--ma-turns";
      input.help = "turns of the momentum-acceptance tracking (default 100)";
    }
    analyses.push_back(input);
  }
  append(options, grouped(analyses, "Analyses (the optics against the design always)"));
  return options;
}

// Writes straight into `d`, so after a false return the description may be partly filled and
// should not be used. Values the options do not mention start from what `d` already holds.
bool ReadEnsembleStudyOptions(const ParsedArgs& args, EnsembleDescription& d, std::ostream& err) {
  d.segment = ToUpper(args.Value("--segment").value_or(""));
  const std::optional<MisalignmentInputs> errors = ReadMisalignmentOptions(args, "ensemble", false, err);
  if (!errors) return false;
  d.errors = *errors;
  d.correction.enabled = args.Has("--correct");
  if (!ReadCorrectionOptions(args, "ensemble", d.correction.iterations, d.correction.singularValues, err)) return false;
  // The chain stops at the first number that fails. The result is carried on in `ok`, which holds
  // back the later number reads and is turned into the false return before Check runs.
  bool ok = NumberOption(args, "ensemble", "--quad-dk", d.strengthErrors.quad, err) &&
            NumberOption(args, "ensemble", "--bend-dk", d.strengthErrors.bend, err) &&
            NumberOption(args, "ensemble", "--sext-dk", d.strengthErrors.sext, err);
  // The pairs hold pointers into `d`, so the loop body fills the tune and chromaticity families
  // themselves, not copies.
  for (const auto& [option, pair] : {std::pair{"--tune-families", &d.tuneFamilies}, std::pair{"--chroma-families", &d.chromaFamilies}}) {
    const std::optional<std::string> text = args.Value(option);
    if (!text) continue;
    const size_t comma = text->find(',');
    pair->enabled = true;
    // Without a comma, substr takes the whole text as the first name and the second stays empty,
    // which the next test refuses. "qf, qd" becomes QF and QD.
    pair->names = {ToUpper(TrimSpaces(text->substr(0, comma))),
                   comma == std::string::npos ? std::string() : ToUpper(TrimSpaces(text->substr(comma + 1)))};
    // The names are compared after upper-casing, so "qf,QF" counts as one family given twice and
    // is refused.
    if (pair->names[0].empty() || pair->names[1].empty() || pair->names[0] == pair->names[1]) {
      err << "zan ensemble: " << option << " needs two different family names A,B, not \"" << *text << "\"\n";
      return false;
    }
  }
  d.dynamicAperture = args.Has("--da");
  // The plane has to be settled before --da-grid is read, because it decides which exponents the
  // two grid numbers go to.
  if (const std::optional<std::string> plane = args.Value("--da-plane")) {
    bool known = false;
    for (const PlaneName& p : kPlanes) {
      if (*plane == p.name) {
        d.da.plane = p.plane;
        known = true;
      }
    }
    if (!known) {
      err << "zan ensemble: --da-plane must be xy, xdp or ydp\n";
      return false;
    }
  }
  // Read as a double and tested with Whole before the cast, so 2.5 is refused instead of being cut
  // to 2; the upper bound of 1e9 still fits an int.
  double turns = d.da.turns;
  ok = ok && NumberOption(args, "ensemble", "--da-turns", turns, err);
  if (ok && !Whole(turns, 1, 1e9)) {
    err << "zan ensemble: --da-turns needs a positive whole number\n";
    return false;
  }
  d.da.turns = static_cast<int>(turns);
  // The two exponents belong to the plane's horizontal and vertical axes. With "5,6", plane xy
  // sets exponentX 5 and exponentY 6, xdp sets exponentX 5 and exponentP 6, and ydp sets exponentP
  // 5 and exponentY 6; the third exponent keeps its value.
  if (const std::optional<std::string> grid = args.Value("--da-grid")) {
    const size_t comma = grid->find(',');
    const std::optional<double> ex = ParseNumber(grid->substr(0, comma));
    const std::optional<double> ey = comma == std::string::npos ? std::nullopt : ParseNumber(grid->substr(comma + 1));
    if (!ex || !ey || !Whole(*ex, kMinGridExponent, kMaxGridExponent) || !Whole(*ey, kMinGridExponent, kMaxGridExponent)) {
      err << "zan ensemble: --da-grid needs two whole exponents EX,EY from 1 to 10, not \"" << *grid << "\"\n";
      return false;
    }
    (d.da.plane == DaPlane::kDppY ? d.da.exponentP : d.da.exponentX) = static_cast<int>(*ex);
    (d.da.plane == DaPlane::kXDpp ? d.da.exponentP : d.da.exponentY) = static_cast<int>(*ey);
  }
  d.touschek = args.Has("--touschek");
  if (d.touschek && !HasRfInputs(args, "ensemble", "with --touschek", err)) return false;
  // Runs without --touschek as well, so the inputs are checked and brought into range in either
  // case.
  for (const TouschekOption& t : kTouschekOptions) {
    double value = d.touschekInputs[t.input];
    ok = ok && NumberOption(args, "ensemble", t.option, value, err);
    // The clamp is given the whole input array, in which earlier rows already hold their new
    // values and later rows still their old ones. Reordering kTouschekOptions can therefore change
    // what a clamp sees.
    d.touschekInputs[t.input] = ClampTouschekInput(t.input, value, d.touschekInputs, 0.0);
  }
  if (!ok) return false;
  // Covers the ranges not tested above, such as a strength error of 1 or more, and also the seed
  // count, which the caller has set before this function runs.
  if (const std::string problem = Check(d); !problem.empty()) {
    err << "zan ensemble: " << problem << "\n";
    return false;
  }
  return true;
}

std::string EnsembleStudyYaml(const EnsembleDescription& d, const std::string& latticeSha256) {
  YAML::Emitter out;
  // 17 significant digits are enough to bring any double back unchanged; with fewer, a study read
  // from its own file could differ in the last bits.
  out.SetDoublePrecision(17);
  out << YAML::BeginMap;
  out << YAML::Key << "zan_version" << YAML::Value << ZAN_VERSION;
  out << YAML::Key << "lattice" << YAML::Value << d.latticeFile;
  out << YAML::Key << "lattice_sha256" << YAML::Value << latticeSha256;
  out << YAML::Key << "segment" << YAML::Value << d.segment;
  out << YAML::Key << "first_seed" << YAML::Value << d.firstSeed;
  out << YAML::Key << "seeds" << YAML::Value << d.seeds;
  out << YAML::Key << "errors" << YAML::Value << YAML::BeginMap;
  for (const ErrorField& f : kErrorFields) out << YAML::Key << f.key << YAML::Value << d.errors.*f.field;
  for (const KindOption& k : kKindErrorOptions) {
    const auto own = d.errors.byKind.find(k.kind);
    // A kind without errors of its own is left out instead of written as zeros: the reader creates
    // a byKind entry for each kind key it finds, so zeros would come back as an explicit entry.
    if (own == d.errors.byKind.end()) continue;
    out << YAML::Key << k.name << YAML::Value << YAML::Flow << YAML::BeginMap << YAML::Key << kClassFields[0]
        << YAML::Value << own->second.dx << YAML::Key << kClassFields[1] << YAML::Value << own->second.dy
        << YAML::Key << kClassFields[2] << YAML::Value << own->second.roll << YAML::EndMap;
  }
  out << YAML::Key << "element_on_girder" << YAML::Value << d.errors.elementOnGirder;
  out << YAML::Key << "cut" << YAML::Value << d.errors.cut;
  out << YAML::Key << "include_monitors" << YAML::Value << d.errors.includeMonitors;
  out << YAML::Key << "quad_dk" << YAML::Value << d.strengthErrors.quad;
  out << YAML::Key << "bend_dk" << YAML::Value << d.strengthErrors.bend;
  out << YAML::Key << "sext_dk" << YAML::Value << d.strengthErrors.sext;
  out << YAML::EndMap;
  out << YAML::Key << "corrections" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "orbit" << YAML::Value << d.correction.enabled;
  out << YAML::Key << "iterations" << YAML::Value << d.correction.iterations;
  out << YAML::Key << "singular_values" << YAML::Value << YAML::Flow << YAML::BeginSeq
      << d.correction.singularValues[0] << d.correction.singularValues[1] << YAML::EndSeq;
  for (const auto& [key, pair] : {std::pair{"tunes", &d.tuneFamilies}, std::pair{"chromaticity", &d.chromaFamilies}}) {
    out << YAML::Key << key << YAML::Value;
    // A family correction that is off is written as null, which the reader takes for "not
    // enabled". The key stays in the file, so the text shows that the correction was not applied.
    if (pair->enabled) {
      out << YAML::Flow << YAML::BeginSeq << pair->names[0] << pair->names[1] << YAML::EndSeq;
    } else {
      out << YAML::Null;
    }
  }
  out << YAML::EndMap;
  out << YAML::Key << "analyses" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "optics" << YAML::Value << d.optics;
  out << YAML::Key << "dynamic_aperture" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "enabled" << YAML::Value << d.dynamicAperture;
  out << YAML::Key << "plane" << YAML::Value << kPlanes[static_cast<int>(d.da.plane)].name;
  out << YAML::Key << "turns" << YAML::Value << d.da.turns;
  out << YAML::Key << "exponents" << YAML::Value << YAML::Flow << YAML::BeginSeq << d.da.exponentX << d.da.exponentY
      << d.da.exponentP << YAML::EndSeq;
  out << YAML::EndMap;
  out << YAML::Key << "touschek" << YAML::Value << YAML::BeginMap;
  out << YAML::Key << "enabled" << YAML::Value << d.touschek;
  // Written even when the analysis is off, so the file states the full set of inputs.
  for (const TouschekOption& t : kTouschekOptions) out << YAML::Key << t.key << YAML::Value << d.touschekInputs[t.input];
  // Closes the touschek map, the analyses map and the root map, in that order.
  out << YAML::EndMap << YAML::EndMap << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// zan_version and lattice_sha256 are not looked at here; a caller that cares about them has to
// compare them itself.
std::optional<EnsembleDescription> ReadEnsembleStudyYaml(const std::string& text, std::string& error) {
  EnsembleDescription d;
  try {
    const YAML::Node root = YAML::Load(text);
    if (!root.IsMap()) {
      error = "the study file is not a map of keys";
      return std::nullopt;
    }
    // The one top-level key without a fallback: when it is absent, the conversion throws and the
    // catch below reports the file as malformed.
    d.latticeFile = root["lattice"].as<std::string>();
    d.segment = root["segment"].as<std::string>("");
    d.firstSeed = root["first_seed"].as<std::int64_t>(1);
    d.seeds = root["seeds"].as<int>(1);
    const YAML::Node errors = root["errors"];
    // Without an errors block the description keeps its own defaults; the fallbacks inside apply
    // to single keys absent from a given block.
    if (errors) {
      for (const ErrorField& f : kErrorFields) d.errors.*f.field = errors[f.key].as<double>(0.0);
      for (const KindOption& k : kKindErrorOptions) {
        const YAML::Node own = errors[k.name];
        if (own) d.errors.byKind[k.kind] = {own[kClassFields[0]].as<double>(0.0), own[kClassFields[1]].as<double>(0.0),
                                            own[kClassFields[2]].as<double>(0.0)};
      }
      d.errors.elementOnGirder = errors["element_on_girder"].as<double>(1.0);
      // A cut below 1 is raised to 1: 0.5 in the file becomes 1.0, and an absent key gives 2.0.
      d.errors.cut = std::max(1.0, errors["cut"].as<double>(2.0));
      d.errors.includeMonitors = errors["include_monitors"].as<bool>(true);
      d.strengthErrors = {errors["quad_dk"].as<double>(0.0), errors["bend_dk"].as<double>(0.0),
                          errors["sext_dk"].as<double>(0.0)};
    }
    if (const YAML::Node c = root["corrections"]) {
      d.correction.enabled = c["orbit"].as<bool>(false);
      d.correction.iterations = c["iterations"].as<int>(1);
      // When the key is given, both entries must be whole numbers; a missing second one throws and
      // makes the file malformed.
      if (const YAML::Node sv = c["singular_values"]) d.correction.singularValues = {sv[0].as<int>(), sv[1].as<int>()};
      for (const auto& [key, pair] : {std::pair{"tunes", &d.tuneFamilies}, std::pair{"chromaticity", &d.chromaFamilies}}) {
        const YAML::Node names = c[key];
        // Absent and null mean the same, matching what the writer emits for a family correction
        // that is off.
        if (!names || names.IsNull()) continue;
        pair->enabled = true;
        pair->names = {ToUpper(names[0].as<std::string>()), ToUpper(names[1].as<std::string>())};
      }
    }
    if (const YAML::Node a = root["analyses"]) {
      d.optics = a["optics"].as<bool>(true);
      if (const YAML::Node da = a["dynamic_aperture"]) {
        d.dynamicAperture = da["enabled"].as<bool>(false);
        const std::string plane = da["plane"].as<std::string>("xy");
        bool known = false;
        for (const PlaneName& p : kPlanes) {
          if (plane == p.name) {
            d.da.plane = p.plane;
            known = true;
          }
        }
        // An unknown plane is an error, not a fall back to xy, since the study would otherwise run
        // in another plane than the file names.
        if (!known) {
          error = "dynamic_aperture plane must be xy, xdp or ydp";
          return std::nullopt;
        }
        d.da.turns = da["turns"].as<int>(100);
        // Unlike --da-grid, the file lists all three exponents in the order X, Y, P whatever the
        // plane, as the writer emits them.
        if (const YAML::Node e = da["exponents"]) {
          d.da.exponentX = e[0].as<int>();
          d.da.exponentY = e[1].as<int>();
          d.da.exponentP = e[2].as<int>();
        }
      }
      if (const YAML::Node t = a["touschek"]) {
        d.touschek = t["enabled"].as<bool>(false);
        // Tests that the keys are present, not their values: once the loop below has filled in
        // defaults, a forgotten RF input could no longer be told from a given one.
        if (d.touschek && (!t["voltage_mv"] || !t["harmonic"])) {
          error = "the touschek analysis needs voltage_mv and harmonic: the RF bucket of the ring decides the "
                  "acceptance and the bunch length";
          return std::nullopt;
        }
        // An absent key keeps the description's present value, which is then clamped like a given
        // one, in table order as for the options.
        for (const TouschekOption& o : kTouschekOptions) {
          d.touschekInputs[o.input] =
              ClampTouschekInput(o.input, t[o.key].as<double>(d.touschekInputs[o.input]), d.touschekInputs, 0.0);
        }
      }
    }
  } catch (const YAML::Exception& e) {
    error = std::string("the study file is malformed: ") + e.what();
    return std::nullopt;
  }
  // Same final test as for the options, so a file edited by hand cannot bring in seeds, turns or
  // exponents the command line would refuse.
  if (const std::string problem = Check(d); !problem.empty()) {
    error = problem;
    return std::nullopt;
  }
  return d;
}

std::string FileSha256(const std::string& path) {
  // Binary mode keeps line ends as they are in the file, so the digest does not depend on the
  // platform's text translation.
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. An empty file still yields a 64-digit digest, so it differs from an unreadable
  // one.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, then the low half: the byte 0xA3 becomes "a3".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace zan::cli
