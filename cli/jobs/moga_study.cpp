/*
 * Translates between the command line, the optimisation's description and the texts of its study
 * directory. ReadMogaDescription checks the options and fills the description; MogaStudyWords
 * picks out the words that define the study, MogaStudyYaml stores them beside the resolved values,
 * and ReadMogaStudyWords gets them back, so that a study can be described again from its own file.
 * Evaluations and checkpoints are written as JSON, and their readers drop or refuse text that does
 * not parse instead of throwing.
 */
#include "cli/jobs/moga_study.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <yaml-cpp/yaml.h>

#include "cli/jobs/da_job.h"
#include "cli/jobs/shared_options.h"
#include "cli/jobs/touschek_inputs.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/text/format.h"
#include "tracking/touschek/touschek_study.h"

namespace zan::cli {
namespace {

using Json = nlohmann::ordered_json;

// Comma-separated words, upper case; empty words dropped.
std::vector<std::string> Words(const std::string& text) {
  // Order and duplicates are kept: "sh1, ,sh2" gives SH1 and SH2.
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string word; std::getline(in, word, ',');) {
    word = ToUpper(TrimSpaces(word));
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// --bounds F=MIN:MAX into the variable of family F; false after a message.
bool ReadBounds(const std::string& text, std::vector<MogaVariable>& variables, std::ostream& err) {
  // The colon is looked for after the equals sign. In "SH1=-20:35.5" they stand at 3 and 7, so MIN
  // is the three characters from 4, "-20". If either sign is missing, both numbers stay unset and
  // the message below is given.
  const size_t equals = text.find('=');
  const size_t colon = equals == std::string::npos ? std::string::npos : text.find(':', equals);
  const std::string family = ToUpper(TrimSpaces(text.substr(0, equals)));
  std::optional<double> low, high;
  if (colon != std::string::npos) {
    low = ParseNumber(TrimSpaces(text.substr(equals + 1, colon - equals - 1)));
    high = ParseNumber(TrimSpaces(text.substr(colon + 1)));
  }
  if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high)) {
    err << "zan moga: --bounds needs F=MIN:MAX, not \"" << text << "\"\n";
    return false;
  }
  // Equal bounds are refused too, as they leave the family nothing to vary.
  if (!(*low < *high)) {
    err << "zan moga: the bounds of " << family << " are empty or reversed (MIN must lie below MAX): \"" << text << "\"\n";
    return false;
  }
  // When --bounds is repeated for one family, the last one holds.
  for (MogaVariable& v : variables) {
    if (v.family == family) {
      v.lower = *low;
      v.upper = *high;
      return true;
    }
  }
  err << "zan moga: --bounds names " << family << ", which is not in --vary\n";
  return false;
}

}  // namespace

std::vector<OptionSpec> MogaStudyOptions() {
  // This list also decides what MogaStudyWords stores, so an option that changes the result of a
  // study belongs here. The seed's upper limit is the largest 32-bit unsigned value, which the
  // cast in ReadMogaDescription needs.
  std::vector<OptionSpec> options = {
      SegmentOption(),
      {"--vary", true, {ValueKind::kText}, "F1,F2,...", "sextupole (b3L) and octupole (b4L) families to optimise"},
      {"--bounds", true, {ValueKind::kText}, "F=MIN:MAX", "bounds of family F (repeatable; default +-50 % of its value)"},
      {"--correct-chroma", true, {ValueKind::kText}, "SF,SD", "two sextupole families that restore the chromaticity"},
      {"--target", true, {ValueKind::kNumber, 2, 2}, "XI_X,XI_Y", "the ring chromaticities they restore (default 0,0)"},
      {"--objectives", true, {ValueKind::kText}, "LIST",
       "from da (area_mm2 of zan da in the x-y plane, maximised), lifetime (dynamic lifetime of zan touschek "
       "--track [h], maximised), rdt (penalty of the sextupole window), adts (tune shifts with amplitude, "
       "sqrt(dQxx^2 + dQxy^2 + dQyy^2) [1/m]), offmomentum (the largest |dQX| or |dQY| of zan offmomentum "
       "--json over its points, minimised); default da,lifetime"},
      {"--population", true, {ValueKind::kWhole, 1, 1, -1e9, 1e6}, "N",
       "individuals per generation, a multiple of 4, at least 8 (default 32)"},
      {"--generations", true, {ValueKind::kWhole, 1, 1, 0.0, 1e6}, "G",
       "generations after the initial population (default 10)"},
      {"--seed", true, {ValueKind::kWhole, 1, 1, 0.0, 4294967295.0}, "S", "seed of the random choices (default 1)"},
      {"--dpp", true, {}, "PERCENT", "the dynamic aperture as zan da --plane xy takes it"},
      DaGridOption(),
      ApertureOption(),
      {"--no-element-apertures", false, {}, "", "as zan da takes it"},
      {"--x-range", true, {}, "MIN:MAX", "as zan da takes it"},
      {"--y-range", true, {}, "MIN:MAX", "as zan da takes it"},
      {"--cells", true, {}, "NH,NV", "as zan da takes it"},
      MomentumRangeOption(),
      MomentumStepsOption()};
  // Taken by value, so that the help can be adapted to this command without touching the shared
  // declarations.
  for (OptionSpec input : TouschekInputOptionSpecs()) {
    if (input.name == "--turns") input.help = "turns of the aperture and momentum-acceptance tracking (default 100)";
    if (input.name == "--voltage" || input.name == "--harmonic") input.help += ", with the lifetime objective";
    options.push_back(input);
  }
  return options;
}

// The order matters: --vary creates the variables that --bounds then looks up, and the objectives
// decide whether the RF inputs are required. On false, `d` may already be partly filled and must
// not be used.
bool ReadMogaDescription(const ParsedArgs& args, const LatticeModel& model, MogaDescription& d, std::ostream& err) {
  MogaProblemSpec& s = d.spec;
  s.latticeFile = args.positional.empty() ? std::string() : args.positional[0];
  s.segment = ToUpper(args.Value("--segment").value_or(""));
  const std::vector<std::string> vary = Words(args.Value("--vary").value_or(""));
  if (vary.empty()) {
    err << "zan moga: --vary needs the families to optimise, as SH1,SH2\n";
    return false;
  }
  for (const std::string& family : vary) {
    // NaN marks a bound that was not given. The problem built from this description resolves it,
    // which is why MogaStudyYaml takes the bounds from there.
    s.variables.push_back({family, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()});
  }
  for (const std::string& bounds : args.Values("--bounds")) {
    if (!ReadBounds(bounds, s.variables, err)) return false;
  }
  const std::vector<std::string> chroma = Words(args.Value("--correct-chroma").value_or(""));
  if (chroma.size() != 2) {
    err << "zan moga: --correct-chroma needs two sextupole families, as SF,SD\n";
    return false;
  }
  s.chromaFamilies = {chroma[0], chroma[1]};
  if (const std::optional<std::string> target = args.Value("--target")) {
    const size_t comma = target->find(',');
    // Dereferenced without a check because the option is declared as exactly two numbers;
    // loosening that declaration would need a check here.
    s.chromaTarget = {*ParseNumber(target->substr(0, comma)), *ParseNumber(target->substr(comma + 1))};
  }
  for (const std::string& name : Words(args.Value("--objectives").value_or("da,lifetime"))) {
    // Words returns upper case while the objectives are looked up in lower case, so "DA" and "da"
    // both work. The cast to unsigned char is needed because tolower is undefined for negative
    // values.
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::optional<MogaObjective> objective = MogaObjectiveByName(lower);
    if (!objective) {
      err << "zan moga: unknown objective \"" << lower << "\"; known:";
      // The separator depends on the objective, not on the position: a space before da and a comma
      // before the others, so da must stay first in kMogaObjectives for the list to read well.
      for (const MogaObjectiveInfo& info : kMogaObjectives) err << (info.id == MogaObjective::kDa ? " " : ", ") << info.name;
      err << "\n";
      return false;
    }
    s.objectives.push_back(*objective);
  }
  if (s.objectives.size() < 2) {
    err << "zan moga: --objectives needs at least two objectives\n";
    return false;
  }
  // Voltage and harmonic are demanded just for the lifetime; a study of da and rdt runs without
  // them.
  const bool lifetime = std::find(s.objectives.begin(), s.objectives.end(), MogaObjective::kLifetime) != s.objectives.end();
  if (lifetime && !HasRfInputs(args, "moga", "with the lifetime objective", err)) return false;
  d.population = static_cast<int>(*ParseNumber(args.Value("--population").value_or("32")));
  d.generations = static_cast<int>(*ParseNumber(args.Value("--generations").value_or("10")));
  d.seed = static_cast<unsigned>(*ParseNumber(args.Value("--seed").value_or("1")));
  // The parser checks a range; the rule for the size of a population belongs to NSGA-II and is
  // asked for here, so that a bad size is refused as wrong usage before the study begins.
  if (const std::string problem = Nsga2PopulationError(d.population); !problem.empty()) {
    err << "zan moga: " << problem << "\n";
    return false;
  }
  std::string error;
  // The aperture options go through the same parser as those of zan da, with the plane fixed to
  // x-y.
  const std::optional<DaJob> da = ParseDaJob(args, error, DaPlane::kXY);
  if (!da) {
    err << "zan moga: " << error << "\n";
    return false;
  }
  s.da = da->settings;
  s.daGrid = da->grid;
  // --range and --steps are checked against their declarations by the parser.
  if (const std::optional<std::string> r = args.Value("--range")) s.momentum.rangePercent = *ParseNumber(*r);
  if (const std::optional<std::string> n = args.Value("--steps")) s.momentum.steps = static_cast<int>(*ParseNumber(*n));
  SettingsStore settings;
  RegisterAllSettings(settings);
  // Done in three steps: the settings and the lattice's energy give starting inputs, a study built
  // on them gives the circumference, and the options are read over them with it. This happens even
  // without the lifetime objective, so a bad Touschek option is still refused.
  s.touschek = TouschekInputsFromSettings(settings, model.glob.energy);
  const TouschekStudy defaults(model, s.touschek);
  return ReadTouschekInputs(args, s.touschek, defaults.Beam().circumference, "moga", err);
}

// The positional words come first, then the options in the order of their declaration and not as
// typed. An option with a value becomes two words, as "--vary" and "SH1,SH2", repeated for each
// value given; a flag is stored once. Options outside MogaStudyOptions are left out.
std::vector<std::string> MogaStudyWords(const ParsedArgs& args) {
  std::vector<std::string> words = args.positional;
  for (const OptionSpec& o : MogaStudyOptions()) {
    if (!o.takesValue) {
      if (args.flags.count(o.name)) words.push_back(o.name);
      continue;
    }
    for (const std::string& value : args.Values(o.name)) {
      words.push_back(o.name);
      words.push_back(value);
    }
  }
  return words;
}

std::string MogaStudyYaml(const MogaDescription& d, const MogaProblem& problem, const std::vector<std::string>& words,
                          const std::string& latticeSha256) {
  // The specification comes from the problem and not from d.spec, whose bounds may still be NaN;
  // `d` supplies the population, the generations and the seed.
  const MogaProblemSpec& s = problem.Spec();
  YAML::Emitter out;
  // Seventeen significant digits are enough for a double to read back unchanged.
  out.SetDoublePrecision(17);
  out << YAML::BeginMap;
  out << YAML::Key << "zan_version" << YAML::Value << ZAN_VERSION;
  out << YAML::Key << "lattice" << YAML::Value << s.latticeFile;
  out << YAML::Key << "lattice_sha256" << YAML::Value << latticeSha256;
  out << YAML::Key << "segment" << YAML::Value << s.segment;
  out << YAML::Key << "variables" << YAML::Value << YAML::BeginSeq;
  for (const MogaVariable& v : s.variables) {
    out << YAML::Flow << YAML::BeginMap << YAML::Key << "family" << YAML::Value << v.family << YAML::Key << "min"
        << YAML::Value << v.lower << YAML::Key << "max" << YAML::Value << v.upper << YAML::EndMap;
  }
  out << YAML::EndSeq;
  out << YAML::Key << "correct_chroma" << YAML::Value << YAML::Flow << YAML::BeginSeq << s.chromaFamilies[0]
      << s.chromaFamilies[1] << YAML::EndSeq;
  out << YAML::Key << "target" << YAML::Value << YAML::Flow << YAML::BeginSeq << s.chromaTarget[0] << s.chromaTarget[1]
      << YAML::EndSeq;
  out << YAML::Key << "objectives" << YAML::Value << YAML::Flow << YAML::BeginSeq;
  for (const MogaObjective o : s.objectives) out << InfoOf(o).name;
  out << YAML::EndSeq;
  // An explicit grid is recorded by its number of points alone, with 0 when there is none; the
  // ranges and cells that define it are found in command_line.
  out << YAML::Key << "da" << YAML::Value << YAML::BeginMap << YAML::Key << "turns" << YAML::Value << s.da.turns
      << YAML::Key << "dpp" << YAML::Value << s.da.dppOffset << YAML::Key << "grid" << YAML::Value << YAML::Flow
      << YAML::BeginSeq << s.da.exponentX << s.da.exponentY << YAML::EndSeq << YAML::Key << "element_apertures"
      << YAML::Value << s.da.elementApertures << YAML::Key << "aperture_mm" << YAML::Value << YAML::Flow
      << YAML::BeginSeq << s.da.aperxMm << s.da.aperyMm << YAML::EndSeq << YAML::Key << "explicit_cells"
      << YAML::Value << (s.daGrid ? static_cast<int>(s.daGrid->points.size()) : 0) << YAML::EndMap;
  out << YAML::Key << "offmomentum" << YAML::Value << YAML::Flow << YAML::BeginMap << YAML::Key << "range_percent"
      << YAML::Value << s.momentum.rangePercent << YAML::Key << "steps" << YAML::Value << s.momentum.steps
      << YAML::EndMap;
  out << YAML::Key << "touschek_inputs" << YAML::Value << YAML::Flow << YAML::BeginSeq;
  for (const double v : s.touschek.values) out << v;
  out << YAML::EndSeq;
  out << YAML::Key << "population" << YAML::Value << d.population;
  out << YAML::Key << "generations" << YAML::Value << d.generations;
  out << YAML::Key << "seed" << YAML::Value << d.seed;
  // The one key ReadMogaStudyWords reads back. Renaming it, or writing anything but a sequence,
  // would make existing studies unreadable.
  out << YAML::Key << "command_line" << YAML::Value << YAML::Flow << words;
  out << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// Text that is not YAML, a root that cannot be indexed and entries that do not convert all raise a
// YAML::Exception, which ends as a message in `error`. A missing key raises nothing and is tested
// for separately.
std::optional<std::vector<std::string>> ReadMogaStudyWords(const std::string& yaml, std::string& error) {
  try {
    const YAML::Node root = YAML::Load(yaml);
    if (!root["command_line"] || !root["command_line"].IsSequence()) {
      error = "no command_line in the study file";
      return std::nullopt;
    }
    return root["command_line"].as<std::vector<std::string>>();
  } catch (const YAML::Exception& e) {
    error = std::string("the study file does not read: ") + e.what();
    return std::nullopt;
  }
}

// A failed evaluation keeps the same keys, with null for each objective and chromaticity strength
// and the cause in "reason". The fitness is filled in either case, since the optimiser needs
// values to rank by. The keys keep the order they are set in, as the JSON type is the ordered one.
Json EvaluationResult(const MogaProblem& problem, const MogaEvaluation& e) {
  const MogaProblemSpec& s = problem.Spec();
  Json j;
  j["ok"] = e.ok;
  j["reason"] = e.ok ? Json(nullptr) : Json(e.reason);
  Json objectives = Json::object();
  for (size_t i = 0; i < s.objectives.size(); ++i) {
    objectives[InfoOf(s.objectives[i]).name] = e.ok ? Json(e.values[i]) : Json(nullptr);
  }
  j["objectives"] = objectives;
  Json chroma = Json::object();
  for (size_t i = 0; i < 2; ++i) chroma[s.chromaFamilies[i]] = e.ok ? Json(e.chromaStrength[i]) : Json(nullptr);
  j["chroma"] = chroma;
  j["fitness"] = problem.Minimised(e);
  return j;
}

// ReadCheckpoint must look for the same keys. Each individual is stored as an object with "x", its
// decision vector, and "f", its minimised objectives, in the order of the population.
std::string CheckpointText(const MogaCheckpoint& c) {
  Json j;
  j["generation"] = c.last.generation;
  j["evaluations_bytes"] = c.evaluationBytes;
  Json population = Json::array();
  for (const Nsga2Individual& i : c.last.population) population.push_back({{"x", i.x}, {"f", i.f}});
  j["population"] = population;
  j["hypervolume"] = c.hypervolume;
  return j.dump() + "\n";
}

std::optional<MogaCheckpoint> ReadCheckpoint(const std::string& text) {
  // With exceptions switched off, text that does not parse, such as a file cut off halfway, gives
  // a discarded value. A missing key or a wrong type still throws below and also ends as nothing,
  // so a partly filled checkpoint is never returned.
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  try {
    MogaCheckpoint c;
    c.last.generation = j.at("generation").get<int>();
    c.evaluationBytes = j.at("evaluations_bytes").get<std::uintmax_t>();
    for (const Json& i : j.at("population")) {
      c.last.population.push_back({i.at("x").get<std::vector<double>>(), i.at("f").get<std::vector<double>>()});
    }
    c.hypervolume = j.at("hypervolume").get<std::vector<double>>();
    return c;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The order of the file is kept, which MogaFrontJson relies on to find the latest record. A file
// that does not open gives an empty list.
std::vector<Json> ReadEvaluations(const std::string& path) {
  std::vector<Json> records;
  std::ifstream file(path, std::ios::binary);
  for (std::string line; std::getline(file, line);) {
    Json j = Json::parse(line, nullptr, false);
    // A last line cut short by an interrupted write does not parse and is skipped, leaving the
    // lines before it usable.
    if (!j.is_discarded() && j.contains("index")) records.push_back(std::move(j));
  }
  return records;
}

}  // namespace zan::cli
