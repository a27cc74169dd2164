/*
 * Converts seed results to JSON records, reads such records back from a file with one per line,
 * and condenses them into a summary. SeedRecord writes a non-finite number as null, and BoundaryOf
 * and AcceptanceOf turn null back into NaN, which Quantile then drops, so a gap in one seed does
 * not disturb the statistics of the others. An analysis that did not run leaves its key out of the
 * record, and readers test for the key before they use it.
 */
#include "cli/jobs/ensemble_records.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace zan::cli {

namespace {

using Json = nlohmann::ordered_json;

// A number, or null for one that does not exist (the convention of every --json).
Json Number(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// Takes the orbit in metres and gives it in mm, hence the factor 1000; plane[0] is x and plane[1]
// is y.
Json Statistics(const OrbitStatistics& s) {
  return {{"x_rms_mm", Number(1000.0 * s.plane[0].rms)},
          {"y_rms_mm", Number(1000.0 * s.plane[1].rms)},
          {"x_max_mm", Number(1000.0 * s.plane[0].max)},
          {"y_max_mm", Number(1000.0 * s.plane[1].max)}};
}

Json Numbers(const std::vector<double>& values) {
  Json list = Json::array();
  for (double v : values) list.push_back(Number(v));
  return list;
}

double Value(const Json& node) { return node.is_number() ? node.get<double>() : std::nan(""); }

// Per point of the curves, the quantiles p as a JSON object {"p10": [...], ...}.
Json Quantiles(const std::vector<std::vector<double>>& curves, std::initializer_list<std::pair<const char*, double>> ps) {
  Json out = Json::object();
  for (const auto& [name, p] : ps) out[name] = Numbers(PointQuantile(curves, p));
  return out;
}

// Every number of a record reachable through objects (not lists), under its dotted path.
void CollectScalars(const Json& node, const std::string& path, std::map<std::string, std::vector<double>>& out) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      // Skipped at any depth: a seed number is a label, and its mean or spread would say nothing
      // about the ring.
      if (it.key() == "seed" || it.key() == "elapsed_s") continue;
      // The path grows with the depth, so Q1 inside "optics" is collected as "optics.Q1".
      CollectScalars(it.value(), path.empty() ? it.key() : path + "." + it.key(), out);
    }
  } else if (node.is_number()) {
    // Null and true/false are not numbers to the JSON library and are passed over, so a list can
    // be shorter than the number of seeds. An entry comes into being only with its first value, so
    // no list is empty.
    out[path].push_back(node.get<double>());
  }
}

}  // namespace

// Takes the values by copy because it filters and sorts them; p must lie within 0 to 1. NaN has to
// go before the sort, since it breaks the ordering that std::sort requires. With no finite value
// left the result is NaN.
double Quantile(std::vector<double> values, double p) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  if (values.empty()) return std::nan("");
  std::sort(values.begin(), values.end());
  // Interpolates linearly between neighbours: for 1, 2, 3, 10 and p = 0.9 the position is 2.7, and
  // the result 3 + 7 * 0.7 = 7.9.
  const double at = p * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(std::floor(at));
  // At p = 1 the position is the last index, and the minimum keeps `above` inside the list.
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

// Finds, for each column, the end of the unbroken run of surviving cells that starts at the first
// row. With v = 1, 2, 3, 4 and a column reading 1, 1, 0, 1 the top is 2: the cell at 4 lies beyond
// a loss and does not count. A column lost at once gets 0. The rows must therefore be ordered by
// rising v.
DaBoundary BoundaryOf(const Json& da) {
  DaBoundary boundary;
  const Json& h = da["h"];
  const Json& v = da["v"];
  const Json& rows = da["survived"];
  for (size_t i = 0; i < h.size(); ++i) {
    double top = 0.0;
    for (size_t k = 0; k < rows.size() && k < v.size(); ++k) {
      const std::string row = rows[k].get<std::string>();
      // A row string shorter than the axis counts as lost for the columns it lacks.
      if (i >= row.size() || row[i] != '1') break;
      top = Value(v[k]);
    }
    boundary.h.push_back(Value(h[i]));
    boundary.top.push_back(top);
  }
  return boundary;
}

// `side` is the key to read from each sample, "ma_pos" or "ma_neg". Both lists grow together, so
// they stay equally long even where a value is null.
AcceptanceCurve AcceptanceOf(const Json& touschek, const char* side) {
  AcceptanceCurve curve;
  for (const Json& sample : touschek["samples"]) {
    curve.s.push_back(Value(sample["s"]));
    curve.ma.push_back(Value(sample[side]));
  }
  return curve;
}

std::vector<double> PointQuantile(const std::vector<std::vector<double>>& curves, double p) {
  std::vector<double> out;
  if (curves.empty()) return out;
  for (size_t i = 0; i < curves.front().size(); ++i) {
    std::vector<double> values;
    for (const auto& c : curves) {
      // The first curve sets the length, and curves of another length are left out, because their
      // points would not belong to the same positions.
      if (c.size() == curves.front().size()) values.push_back(c[i]);
    }
    out.push_back(Quantile(values, p));
  }
  return out;
}

Json SeedRecord(const EnsembleSeedResult& r) {
  Json record;
  record["seed"] = r.seed;
  record["ok"] = r.ok;
  record["error"] = r.ok ? Json(nullptr) : Json(r.error);
  record["notes"] = r.notes;
  // Without a successful orbit the keys "before", "after" and "correctors" are absent, whereas a
  // missing `after` alone is written as null.
  if (r.orbit && r.orbit->ok) {
    record["before"] = Statistics(r.orbit->before);
    record["after"] = r.orbit->after ? Statistics(*r.orbit->after) : Json(nullptr);
    record["correctors"] = {{"x_rms_mrad", Number(1000.0 * r.orbit->kicks.plane[0].rms)},
                            {"y_rms_mrad", Number(1000.0 * r.orbit->kicks.plane[1].rms)}};
  }
  // Both corrections share this layout and differ just in the names of the two reached values,
  // which come in as a and b.
  const auto family = [](const FamilyCorrection& c, const std::array<std::string, 2>& names, const char* a,
                          const char* b) {
    return Json{{"families", names},
                {"factors", Numbers({c.factors[0], c.factors[1]})},
                {"reached", {{a, Number(c.reached[0])}, {b, Number(c.reached[1])}}},
                {"steps", c.steps}};
  };
  if (r.tuneCorrection) record["tune_correction"] = family(*r.tuneCorrection, r.tuneFamilies, "Q1", "Q2");
  if (r.chromaCorrection) record["chroma_correction"] = family(*r.chromaCorrection, r.chromaFamilies, "DQ1", "DQ2");
  if (r.optics) {
    const EnsembleOptics& o = *r.optics;
    record["optics"] = {{"solved", o.solved},
                        {"Q1", Number(o.qx)},
                        {"Q2", Number(o.qy)},
                        {"DQ1", Number(o.chromX)},
                        {"DQ2", Number(o.chromY)},
                        {"EX", Number(o.emitX)},
                        {"beta_beat_x_rms", Number(o.betaBeatRms[0])},
                        {"beta_beat_y_rms", Number(o.betaBeatRms[1])},
                        {"beta_beat_x_peak", Number(o.betaBeatPeak[0])},
                        {"beta_beat_y_peak", Number(o.betaBeatPeak[1])},
                        {"eta_x_rms", Number(o.etaXRms)},
                        {"orbit_x_rms", Number(o.orbitRms[0])},
                        {"orbit_y_rms", Number(o.orbitRms[1])}};
  }
  if (r.da) {
    record["da"] = {{"h", Numbers(r.da->h)},       {"v", Numbers(r.da->v)},
                    {"survived", r.da->survived},   {"surviving_fraction", Number(r.da->fraction)},
                    {"area", Number(r.da->area)},   {"valid", r.da->valid}};
  }
  if (r.touschek) {
    const EnsembleAcceptance& t = *r.touschek;
    const auto optional = [](const std::optional<double>& x) { return x ? Number(*x) : Json(nullptr); };
    Json samples = Json::array();
    // `s` sets the number of samples, so maLin, maPos and maNeg need at least as many entries.
    for (size_t i = 0; i < t.s.size(); ++i) {
      samples.push_back({{"s", Number(t.s[i])},
                         {"ma_lin", Number(t.maLin[i])},
                         {"ma_pos", Number(t.maPos[i])},
                         {"ma_neg", Number(t.maNeg[i])}});
    }
    record["touschek"] = {{"lifetime_linear_h", Number(t.lifetimeLinearHours)},
                          {"lifetime_dynamic_h", optional(t.lifetimeDynamicHours)},
                          {"touschek_linear_h", Number(t.touschekLinearHours)},
                          {"touschek_dynamic_h", optional(t.touschekDynamicHours)},
                          {"samples", samples}};
  }
  return record;
}

SeedRecords ReadSeedRecords(const std::string& path) {
  SeedRecords records;
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty result without an error, just like a run that has
  // no records yet.
  if (!file) return records;
  std::string line;
  int number = 0;
  std::uintmax_t offset = 0;
  while (std::getline(file, line)) {
    ++number;
    // getline reaches the end of the file only when the line end is lacking, so a last record that
    // parses well but has no line end still counts as torn: appending to it would join two records
    // in one line.
    const bool complete = !file.eof();  // the line had its line end
    Json record = Json::parse(line, nullptr, false);
    const bool sound = complete && !record.is_discarded() && record.is_object() && record.contains("seed") &&
                       record["seed"].is_number_integer();
    if (!sound) {
      // A bad line is forgiven only when nothing follows it. Anywhere else it cannot come from an
      // interrupted last write, and the read ends with an error.
      if (file.peek() == std::char_traits<char>::eof()) {
        records.notes.push_back("the last line of " + path + " (line " + std::to_string(number) +
                                ") was torn by an interrupted run and is dropped; its seed is computed again");
        records.torn = true;
        break;
      }
      records.error = path + " line " + std::to_string(number) + " is not a seed record";
      return records;
    }
    // The 1 stands for the line end, which getline removes; binary mode keeps the count equal to
    // the bytes in the file. After lines of 100 and 50 characters validBytes is 152, the length of
    // the part that ends with the last sound record.
    offset += line.size() + 1;
    records.validBytes = offset;
    const std::int64_t seed = record["seed"].get<std::int64_t>();
    // A later record of the same seed replaces the earlier one. The seed is read out first because
    // the move empties the record.
    records.bySeed[seed] = std::move(record);
  }
  return records;
}

Json EnsembleSummary(const std::map<std::int64_t, Json>& records) {
  std::map<std::string, std::vector<double>> scalars;
  int failed = 0;
  for (const auto& [seed, record] : records) {
    // A record without "ok" counts as failed. The numbers of failed seeds still enter the
    // statistics below.
    if (!record.value("ok", false)) ++failed;
    CollectScalars(record, "", scalars);
  }
  Json summary;
  summary["seeds"] = records.size();
  summary["failed_seeds"] = failed;
  Json values = Json::object();
  for (auto& [name, list] : scalars) {
    // Sorted so that the front and the back are the minimum and the maximum.
    std::sort(list.begin(), list.end());
    const auto Percentile = [&list](double p) { return Quantile(list, p); };
    double mean = 0.0;
    for (double v : list) mean += v;
    mean /= static_cast<double>(list.size());
    double variance = 0.0;
    for (double v : list) variance += (v - mean) * (v - mean);
    // The sample deviation, divided by n - 1: the values 1 and 3 give the square root of 2. A
    // single value gets 0, since the formula would divide by zero.
    const double deviation = list.size() > 1 ? std::sqrt(variance / static_cast<double>(list.size() - 1)) : 0.0;
    values[name] = {{"count", list.size()},     {"mean", Number(mean)},
                    {"std", Number(deviation)}, {"min", Number(list.front())},
                    {"p10", Number(Percentile(0.1))}, {"p50", Number(Percentile(0.5))},
                    {"p90", Number(Percentile(0.9))}, {"max", Number(list.back())}};
  }
  summary["scalars"] = values;
  std::vector<std::vector<double>> tops, pos, neg;
  std::vector<double> h, s;
  for (const auto& [seed, record] : records) {
    if (record.contains("da")) {
      const DaBoundary b = BoundaryOf(record["da"]);
      // The axis comes from the first record that has one; PointQuantile likewise takes its length
      // from the first curve.
      if (h.empty()) h = b.h;
      tops.push_back(b.top);
    }
    if (record.contains("touschek")) {
      const AcceptanceCurve p = AcceptanceOf(record["touschek"], "ma_pos");
      if (s.empty()) s = p.s;
      pos.push_back(p.ma);
      neg.push_back(AcceptanceOf(record["touschek"], "ma_neg").ma);
    }
  }
  if (!tops.empty()) {
    Json envelope = {{"h", Numbers(h)}};
    // The quantiles at 0 and 1 are the smallest and the largest boundary at each point, so one
    // routine yields the whole envelope.
    envelope.update(Quantiles(tops, {{"min", 0.0}, {"p10", 0.1}, {"p50", 0.5}, {"p90", 0.9}, {"max", 1.0}}));
    summary["da_envelope"] = envelope;
  }
  // `pos` and `neg` are filled in the same step, so testing one of them covers both.
  if (!pos.empty()) {
    summary["momentum_acceptance_band"] = {{"s", Numbers(s)},
                                           {"ma_pos", Quantiles(pos, {{"p10", 0.1}, {"p50", 0.5}, {"p90", 0.9}})},
                                           {"ma_neg", Quantiles(neg, {{"p10", 0.1}, {"p50", 0.5}, {"p90", 0.9}})}};
  }
  return summary;
}

}  // namespace zan::cli
