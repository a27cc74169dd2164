// The units of every key of every command's --json output, written down once: each command is
// run on a small case and must print exactly the keys listed for it (no key missing, none
// unlisted), and a key whose unit is not SI must name it ("_mm", "_percent", "[%]" ...). A new
// key therefore fails here until its unit has been decided and added to the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/zan_cli.h"
#include "core/text/json_text.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;

// A key's path: object keys joined by "/", "[]" after an array of objects; "*" stands for the
// names the lattice or the user gives (families, knobs), and at the end for everything below.
struct KeyUnit {
  // For example, {"terms": [{"re": 1}]} has the one path "terms[]/re", and an object of plain
  // values such as {"before": {"x_rms_mm": 0}} has "before/x_rms_mm".
  std::string path;
  // Free text for the reader, except where it equals a key of kNamedUnits exactly: then the naming
  // rule applies to the path. "mm" is held to the rule, while "m rad" or "mm or % (the plane's)"
  // is not found there and passes.
  std::string unit;
  // Kept as published although its unit is not named: the record format an earlier study
  // directory is resumed from, and the objectives named by the user's --objectives choice.
  bool kept = false;
};

// One run of a command and the full list of what its JSON may and must contain. The name serves
// only to tell the cases apart in failure messages, so two runs of the same command can stand side
// by side, such as "match" and "match --scan".
struct JsonCase {
  const char* name;
  std::vector<std::string> words;  // "RING", "OUT" and "MOGA_RING" are replaced by paths
  // Checked in both directions: a key printed but not listed fails, and so does a key listed but
  // not printed. The words above must therefore make the command print every optional part that is
  // listed here.
  std::vector<KeyUnit> keys;
};

// Units that are not SI, and how a key in them names the unit: a suffix, or the unit in
// brackets inside a label.
const std::map<std::string, std::vector<std::string>> kNamedUnits = {
    {"mm", {"_mm", "[mm]"}}, {"mrad", {"_mrad"}},           {"deg", {"_deg"}},       {"%", {"_percent", "[%]"}},
    {"h", {"_h", "[h]"}},   {"eV", {"_eV"}},               {"MeV", {"[MeV]"}},      {"nm rad", {"[nm rad]"}},
    {"nC", {"[nC]"}},       {"mm2", {"_mm2"}},             {"mm %", {"_mm_percent"}},
};

// Shared by the orbit case, where these stand at the top level, and the ensemble case, where
// Joined puts them under "design/". A key added here is expected in both outputs.
const std::vector<KeyUnit> kOrbitStatistics = {
    {"before/x_rms_mm", "mm"}, {"before/y_rms_mm", "mm"}, {"before/x_max_mm", "mm"}, {"before/y_max_mm", "mm"},
    {"after/x_rms_mm", "mm"},  {"after/y_rms_mm", "mm"},  {"after/x_max_mm", "mm"},  {"after/y_max_mm", "mm"},
    {"correctors/x_rms_mrad", "mrad"}, {"correctors/y_rms_mrad", "mrad"},
};

// The keys `a` followed by the keys `b` under `prefix`.
std::vector<KeyUnit> Joined(std::vector<KeyUnit> a, const std::vector<KeyUnit>& b, const std::string& prefix = "") {
  // The unit and the kept mark travel with the path, so a prefix changes nothing but the place:
  // "before/x_rms_mm" under "design/" becomes "design/before/x_rms_mm". The first list is a copy,
  // which lets calls be nested without touching the shared lists.
  for (const KeyUnit& k : b) a.push_back({prefix + k.path, k.unit, k.kept});
  return a;
}

// The keys of zan da for a plane: each axis in the plane's unit and in SI, the area in the
// plane's units.
std::vector<KeyUnit> DaKeys(const std::string& plane) {
  // These seven are common to the three planes. With two keys for each of the two axes and one for
  // the area, every plane comes to 12 keys.
  const std::vector<KeyUnit> keys = {{"plane", "text"}, {"turns", "1"}, {"survived", "text"},
                                     {"surviving_fraction", "1"}, {"valid", "bool"},
                                     {"linear_acceptance/ax", "m rad"}, {"linear_acceptance/ay", "m rad"}};
  // Only the first key of each pair has a unit that must be named; the plain "x" and "y" are in
  // metres and need no suffix.
  const std::vector<KeyUnit> x = {{"x_mm", "mm"}, {"x", "m"}}, y = {{"y_mm", "mm"}, {"y", "m"}};
  const std::vector<KeyUnit> dpp = {{"dpp_percent", "%"}, {"dpp", "fraction"}};
  // Both axes are lengths here, so the area is in mm2. In the other planes one axis is the
  // momentum deviation in percent, which gives the area another unit and another key.
  if (plane == "xy") return Joined(Joined(Joined(keys, x), y), {{"area_mm2", "mm2"}});
  // Only "xdp" is tested for, so any other plane name gets the y axis. The list for "ydp" relies
  // on that.
  return Joined(Joined(Joined(keys, plane == "xdp" ? x : y), dpp), {{"area_mm_percent", "mm %"}});
}

// Used twice: at the top level of the touschek output and under "design/touschek/" in the ensemble
// summary. The samples are an array of objects, hence the "[]" in their paths.
std::vector<KeyUnit> TouschekLifetimes() {
  return {{"lifetime_linear_h", "h"}, {"lifetime_dynamic_h", "h"}, {"touschek_linear_h", "h"},
          {"touschek_dynamic_h", "h"}, {"samples[]/s", "m"}, {"samples[]/ma_lin", "fraction"},
          {"samples[]/ma_pos", "fraction"}, {"samples[]/ma_neg", "fraction"}};
}

// The offmomentum output has the same names in two objects, "quantities" and "fits", so one list
// serves both and a quantity has to appear in each of them.
std::vector<KeyUnit> MomentumQuantities(const std::string& object) {
  static const std::vector<KeyUnit> kQuantities = {
      {"QX", "1"},    {"QY", "1"},     {"Qx", "1"},      {"Qy", "1"},     {"BetaX", "m"},        {"BetaY", "m"},
      {"AlphaX", "1"}, {"AlphaY", "1"}, {"Disp.", "m"},   {"Disp.'", "1"}, {"X", "m"},            {"X'", "rad"},
      {"JX", "1"},    {"EmittX", "m rad"}, {"Uloss_eV", "eV"}, {"Espread", "fraction"}, {"Dpath", "m"},
      {"dQX", "1"},   {"dQY", "1"},    {"AmpX", "m rad"}};
  // Joining to an empty list is just a way to put the object's name before every entry, as in
  // "fits/BetaX".
  return Joined({}, kQuantities, object + "/");
}

// Both tests go through this one table. It is built once and returned by reference, so the
// addresses of its entries stay the same, which the coverage check needs because it remembers
// entries by pointer.
const std::vector<JsonCase>& Cases() {
  static const std::vector<JsonCase> cases = {
      {"rdt",
       {"rdt", "RING"},
       {{"periods", "1"}, {"qx", "1"}, {"qy", "1"}, {"terms[]/index", "1"}, {"terms[]/name", "text"},
        {"terms[]/re", "SI, the term's own"}, {"terms[]/im", "SI, the term's own"}, {"terms[]/abs", "SI, the term's own"}}},
      {"chroma",
       {"chroma", "RING", "--families", "SF,SD", "--target", "1,1", "-o", "OUT/chroma.zan"},
       {{"families/*", "1/m2 (the sextupoles' K)"}, {"chromaticity", "1"}}},
      {"track",
       {"track", "RING", "--x", "1", "--y", "1", "--turns", "64"},
       {{"lost", "bool"}, {"turn_lost", "1"}, {"qx", "1"}, {"qy", "1"}, {"lines[]/plane", "text"},
        {"lines[]/frequency", "1"}, {"lines[]/amplitude_mm", "mm"}, {"lines[]/label", "text"}}},
      {"track --particles",
       {"track", "RING", "--particles", "OUT/particles.csv", "--turns", "10"},
       {{"particles[]/lost", "bool"}, {"particles[]/turn_lost", "1"}, {"particles[]/x_mm", "mm"},
        {"particles[]/px_mrad", "mrad"}, {"particles[]/y_mm", "mm"}, {"particles[]/py_mrad", "mrad"}}},
      {"adts",
       {"adts", "RING", "--steps", "2", "--turns", "16", "--out", "OUT"},
       {{"series[]/name", "text"}, {"series[]/points[]/two_jx", "m rad"}, {"series[]/points[]/two_jy", "m rad"},
        {"series[]/points[]/dqx", "1"}, {"series[]/points[]/dqy", "1"}}},
      {"orbit",
       {"orbit", "RING", "--quad-dx", "30", "--correct"},
       Joined({{"singular_values/x", "m/rad"}, {"singular_values/y", "m/rad"}}, kOrbitStatistics)},
      {"geometry",
       {"geometry", "RING", "--out", "OUT"},
       {{"elements[]/name", "text"}, {"elements[]/x0_mm", "mm"}, {"elements[]/y0_mm", "mm"},
        {"elements[]/s0_mm", "mm"}, {"elements[]/w0_deg", "deg"}, {"elements[]/x1_mm", "mm"},
        {"elements[]/y1_mm", "mm"}, {"elements[]/s1_mm", "mm"}, {"elements[]/w1_deg", "deg"}}},
      {"lgb",
       {"lgb"},
       {{"slices[]/s", "m"}, {"slices[]/ds", "m"}, {"slices[]/b", "1/m"}, {"I2", "1/m"}, {"I3", "1/m2"},
        {"I5", "1/m"}, {"I5_homogeneous", "1/m"}, {"emittance_ratio", "1"}, {"beta0", "m"}, {"alpha0", "1"},
        {"D0", "m"}, {"Dp0", "1"}}},
      {"offmomentum",
       {"offmomentum", "RING", "--steps", "4"},
       Joined(Joined({{"dpp", "fraction"}, {"periodic", "bool"}, {"failed", "fraction"}}, MomentumQuantities("quantities")),
              MomentumQuantities("fits"))},
      {"match",
       {"match", "RING", "--start", "periodic", "--target", "qx=0.85", "--vary", "KQF1"},
       {{"converged", "bool"}, {"result", "text"}, {"iterations", "1"}, {"dK", "1"}, {"knobs/*", "the knob's own"},
        {"values/bxf", "m"}, {"values/axf", "1"}, {"values/byf", "m"}, {"values/ayf", "1"}, {"values/disf", "m"},
        {"values/dipf", "1"}, {"values/oxf_mm", "mm"}, {"values/oxpf_mrad", "mrad"}, {"values/qx", "1"},
        {"values/qy", "1"}, {"targets/qx", "1"}}},
      {"match --scan",
       {"match", "RING", "--start", "periodic", "--target", "qx=0.85", "--vary", "KQF1", "--scan", "qx=0.84:0.86:2",
        "--out", "OUT"},
       {{"file", "text"}, {"steps[]/value", "the scanned target's"}, {"steps[]/converged", "bool"},
        {"steps[]/code", "1"}, {"steps[]/knobs/*", "the knob's own"}}},
      {"touschek",
       {"touschek", "RING", "--voltage", "2", "--harmonic", "100", "--ds", "2", "--turns", "5", "--track", "--out", "OUT"},
       Joined({{"outputs/Periodicity", "1"},
               {"outputs/Circumference", "m"},
               {"outputs/Energy loss per turn [MeV]", "MeV"},
               {"outputs/rms energy spread [%]", "%"},
               {"outputs/Horizontal emittance [nm rad]", "nm rad"},
               {"outputs/Vertical emittance [nm rad]", "nm rad"},
               {"outputs/Charge per bunch [nC]", "nC"},
               {"outputs/rms bunch length [mm]", "mm"},
               {"outputs/Momentum acceptance [%]", "%"},
               {"outputs/Synchrotron Tune", "1"},
               {"outputs/Gas elastic scattering T [h]", "h"},
               {"outputs/Gas bremsstrahlung T [h]", "h"},
               {"outputs/Touschek scattering T [h]", "h"},
               {"parameters/periods", "1"},
               {"parameters/circumference", "m"},
               {"parameters/energy_loss_eV", "eV"},
               {"parameters/energy_spread", "fraction"},
               {"parameters/emittance_x", "m rad"},
               {"parameters/emittance_y", "m rad"},
               {"parameters/bunch_charge", "C"},
               {"parameters/bunch_length", "m"},
               {"parameters/momentum_acceptance", "fraction"},
               {"parameters/synchrotron_tune", "1"},
               {"gas_elastic_h", "h"},
               {"gas_bremsstrahlung_h", "h"},
               {"warnings", "text"}},
              TouschekLifetimes())},
      {"da xy", {"da", "RING", "--plane", "xy", "--grid", "2,2", "--turns", "5"}, DaKeys("xy")},
      {"da xdp", {"da", "RING", "--plane", "xdp", "--grid", "2,2", "--turns", "5"}, DaKeys("xdp")},
      {"da ydp", {"da", "RING", "--plane", "ydp", "--grid", "2,2", "--turns", "5"}, DaKeys("ydp")},
      {"import",
       {"import", "OUT/ring.madx", "-o", "OUT/imported.zan"},
       {{"ok", "bool"}, {"output", "text"}, {"file", "text"}, {"elements", "1"}, {"positions", "1"},
        {"segments", "1"}, {"messages[]/file", "text"}, {"messages[]/line", "1"}, {"messages[]/text", "text"},
        {"messages[]/error", "bool"}}},
      {"ensemble",
       {"ensemble", "RING", "--seeds", "1", "--quad-dx", "10", "--correct", "--da", "--da-turns", "5", "--da-grid",
        "2,2", "--touschek", "--ma-turns", "5", "--ds", "2", "--voltage", "2", "--harmonic", "100", "--out",
        "OUT/ensemble"},
       Joined(Joined({{"seeds", "1"},
                      {"failed_seeds", "1"},
                      {"scalars/*", "those of the record's keys"},
                      {"design/ok", "bool"},
                      {"design/error", "text"},
                      {"design/notes", "text"},
                      {"design/optics/solved", "bool"},
                      {"design/optics/Q1", "1"},
                      {"design/optics/Q2", "1"},
                      {"design/optics/DQ1", "1"},
                      {"design/optics/DQ2", "1"},
                      {"design/optics/EX", "m rad"},
                      {"design/optics/beta_beat_x_rms", "1"},
                      {"design/optics/beta_beat_y_rms", "1"},
                      {"design/optics/beta_beat_x_peak", "1"},
                      {"design/optics/beta_beat_y_peak", "1"},
                      {"design/optics/eta_x_rms", "m"},
                      {"design/optics/orbit_x_rms", "m"},
                      {"design/optics/orbit_y_rms", "m"},
                      {"design/da/h", "mm or % (the plane's)", true},
                      {"design/da/v", "mm or % (the plane's)", true},
                      {"design/da/area", "mm2 or mm % (the plane's)", true},
                      {"design/da/survived", "text"},
                      {"design/da/surviving_fraction", "1"},
                      {"design/da/valid", "bool"},
                      {"da_envelope/h", "mm or % (the plane's)", true},
                      {"da_envelope/min", "mm or % (the plane's)", true},
                      {"da_envelope/p10", "mm or % (the plane's)", true},
                      {"da_envelope/p50", "mm or % (the plane's)", true},
                      {"da_envelope/p90", "mm or % (the plane's)", true},
                      {"da_envelope/max", "mm or % (the plane's)", true},
                      {"momentum_acceptance_band/s", "m"},
                      {"momentum_acceptance_band/ma_pos/p10", "fraction"},
                      {"momentum_acceptance_band/ma_pos/p50", "fraction"},
                      {"momentum_acceptance_band/ma_pos/p90", "fraction"},
                      {"momentum_acceptance_band/ma_neg/p10", "fraction"},
                      {"momentum_acceptance_band/ma_neg/p50", "fraction"},
                      {"momentum_acceptance_band/ma_neg/p90", "fraction"}},
                     kOrbitStatistics, "design/"),
              TouschekLifetimes(), "design/touschek/")},
      {"moga",
       {"moga", "MOGA_RING", "--vary", "SH,OC", "--correct-chroma", "SF,SD", "--target", "1,1", "--population", "8",
        "--generations", "1", "--seed", "5", "--turns", "5", "--grid", "2,2", "--ds", "5", "--dpp-resolution",
        "0.01", "--voltage", "1", "--harmonic", "1", "--out", "OUT/moga"},
       {{"objectives", "text"},
        {"hypervolume", "mm2 h (the objectives' product)", true},
        {"hypervolume_reference", "those of the objectives", true},
        {"start/variables/*", "1/m2 or 1/m3 (the families' b3L, b4L)"},
        {"start/chroma/*", "1/m2 (the sextupoles' K)"},
        {"start/objectives/da", "mm2", true},
        {"start/objectives/lifetime", "h", true},
        {"start/ok", "bool"},
        {"start/reason", "text"},
        {"front[]/generation", "1"},
        {"front[]/index", "1"},
        {"front[]/variables/*", "1/m2 or 1/m3 (the families' b3L, b4L)"},
        {"front[]/chroma/*", "1/m2 (the sextupoles' K)"},
        {"front[]/objectives/da", "mm2", true},
        {"front[]/objectives/lifetime", "h", true},
        {"front[]/ok", "bool"},
        {"front[]/reason", "text"}}},
  };
  return cases;
}

// Every key path of a JSON value (see KeyUnit).
void CollectPaths(const Json& value, const std::string& path, std::set<std::string>& out) {
  // An empty object adds no path at all, since the loop below has nothing to visit. A key whose
  // value is {} therefore goes unseen, and an entry listed for it would be reported as not in the
  // output.
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // At the top level the path is still empty and the key stands alone; otherwise each path
      // would begin with a slash and match no entry.
      CollectPaths(it.value(), path.empty() ? it.key() : path + "/" + it.key(), out);
    }
  } else if (value.is_array() && !value.empty() && value.front().is_object()) {
    // All items share the path "name[]", and the set merges what they have in common. A key that
    // only some items carry is still collected, so it needs an entry too.
    for (const Json& item : value) CollectPaths(item, path + "[]", out);
  } else {
    // Numbers, texts, nulls and arrays of plain values end here under their own key, so [1, 2] is
    // one path. So does an empty array: without any message the import output would give
    // "messages" instead of "messages[]/text", and the listed keys would be missed. A case has to
    // produce at least one item for each array of objects it lists.
    out.insert(path);
  }
}

// The table's entry that covers `path`: the same path, or one whose "*" stands for one name
// (inside) or everything below (at the end).
const KeyUnit* EntryFor(const std::vector<KeyUnit>& keys, const std::string& path) {
  // The first entry that fits wins, so the order matters when a path fits both a "*" entry and one
  // of its own. An entry listed twice can never be reached the second time, and the test then
  // reports it as not in the output.
  for (const KeyUnit& k : keys) {
    const std::string& listed = k.path;
    if (listed == path) return &k;
    const size_t star = listed.find('*');
    // The text before the star must agree exactly. Entries without a star are done with at this
    // point, having failed the comparison above.
    if (star == std::string::npos || path.compare(0, star, listed, 0, star) != 0) continue;
    const std::string rest = listed.substr(star + 1);
    const size_t nameEnd = path.find('/', star);
    if (rest.empty() || (nameEnd != std::string::npos && path.substr(nameEnd) == rest)) return &k;
  }
  // The caller reports this as a key without a unit.
  return nullptr;
}

// Turns the table's placeholders into paths for one run; options and numbers pass through
// unchanged.
std::string Substituted(const std::string& word, const fs::path& out) {
  if (word == "RING") return std::string(ZAN_SOURCE_DIR) + "/examples/dba_ring.zan";
  if (word == "MOGA_RING") return (fs::path(ZAN_TEST_DATA_DIR) / "moga_ring.zan").string();
  // Compares the start of the word only, so "OUT/chroma.zan" becomes a file in the temporary
  // directory and a bare "OUT" the directory itself. The two ring names above must match as whole
  // words. Any word in the table that begins with OUT is replaced, so such a name cannot be used
  // for something else.
  if (word.rfind("OUT", 0) == 0) return out.string() + word.substr(3);
  return word;
}

TEST(JsonUnits, EveryKeyIsListedWithItsUnit) {
  for (const JsonCase& c : Cases()) {
    // A new directory for each case keeps the results of one command from being found by the next.
    testing::TempDir out;
    // Both input files are written for every case, though only "track --particles" and "import"
    // name them in their words.
    testing::WriteText((out / "particles.csv").string(), "x_mm,px_mrad,y_mm,py_mrad,dpp_percent\n1,0,1,0,0\n");
    testing::WriteText((out / "ring.madx").string(), "q1: quadrupole, l=0.5, k1=0.3;\nd: drift, l=1;\nring: line=(q1,d);\n");
    std::vector<std::string> words;
    for (const std::string& w : c.words) words.push_back(Substituted(w, out.path()));
    // Added here for all cases, so the words in the table leave it out.
    words.push_back("--json");
    const test::ZanRun run = RunZanWords(words);
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object. The check below then fails with the command's output in its message instead of an
    // exception that says nothing about the case.
    const Json json = Json::parse(run.out, nullptr, false);
    // Ends the whole test, so the cases after this one are not run. The exit code appears in the
    // message only; what is required is an object on stdout.
    ASSERT_TRUE(json.is_object()) << c.name << " (exit " << run.code << "): " << run.out << run.err;
    std::set<std::string> seen;
    CollectPaths(json, "", seen);
    // Holds the addresses of the entries in c.keys. The loops over the cases and keys must go by
    // reference, because the address of a copy would never be found here.
    std::set<const KeyUnit*> covered;
    for (const std::string& path : seen) {
      const KeyUnit* entry = EntryFor(c.keys, path);
      // Does not stop at the first unlisted key, so one run shows every key that still needs a
      // unit.
      EXPECT_NE(entry, nullptr) << c.name << ": key " << path << " has no unit in the table";
      if (entry != nullptr) covered.insert(entry);
    }
    // The other direction: an entry that no printed path led to is a key that was renamed, dropped
    // or not produced by this case's words.
    for (const KeyUnit& k : c.keys) {
      EXPECT_TRUE(covered.count(&k)) << c.name << ": listed key " << k.path << " is not in the output";
    }
  }
}

// The naming rule itself over the table: a key in a unit that is not SI says so in its name.
TEST(JsonUnits, KeysInOtherUnitsNameThem) {
  for (const JsonCase& c : Cases()) {
    for (const KeyUnit& k : c.keys) {
      const auto named = kNamedUnits.find(k.unit);
      // Units outside the map are SI, plain numbers, text or descriptions and have nothing to
      // name. The kept mark matters for units that are in the map, such as "start/objectives/da"
      // in mm2.
      if (named == kNamedUnits.end() || k.kept) continue;
      const std::string& path = k.path;
      // Only the last name counts; a unit named by an enclosing object is not enough. For a path
      // without a slash the search gives npos, and adding 1 wraps it to 0, so the whole path is
      // taken.
      const std::string last = path.substr(path.find_last_of('/') + 1);
      // One mark of the unit is enough: "lifetime_linear_h" passes for hours by its suffix,
      // "Touschek scattering T [h]" by its brackets.
      const bool says = std::any_of(named->second.begin(), named->second.end(), [&](const std::string& mark) {
        // A mark in brackets may stand anywhere in the label, a suffix only at the very end. For
        // "x_rms_mm" the comparison starts at 8 - 3 = 5 and finds "_mm", while "area_mm2" does not
        // pass as mm. The length is tested first because the subtraction would wrap round for a
        // name shorter than the mark.
        return mark.front() == '[' ? last.find(mark) != std::string::npos
                                   : last.size() >= mark.size() && last.compare(last.size() - mark.size(), mark.size(), mark) == 0;
      });
      EXPECT_TRUE(says) << c.name << ": " << path << " is in " << k.unit << " without saying so";
    }
  }
}

}  // namespace
}  // namespace zan
