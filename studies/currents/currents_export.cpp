/*
 * Turns the magnet currents and optics figures into two brace-structured texts and writes them to
 * files named after the lattice. The snapshot takes its currents from a finished CurrentTable,
 * whereas the device file reads knob values straight from the model. Both writers build the path,
 * then the text, then hand both to Written. One message list runs through all steps and collects
 * the notes in that order.
 */
#include "studies/currents/currents_export.h"

#include "core/files/atomic_file.h"
#include <filesystem>

#include "core/settings/paths.h"
#include "core/text/format.h"

namespace zan {
namespace {

constexpr std::string_view kChannelPrefix = "TEVOL-OPTIC:";
// Closes the data and value braces that Channel opens, adds the severity and closes the channel's
// outer brace. Text placed before it must therefore have exactly three braces open.
constexpr std::string_view kAlarm = "}} sevr{NO_ALARM}}";

// Missing data only leaves a note: both texts still print the fields of `data` with whatever they
// hold, zeros by default.
void NoDataMessages(const CurrentsExportData& data, std::vector<std::string>& messages) {
  if (!data.tunesAvailable) messages.push_back("found no data for tune and tune matrix!");
  if (!data.chromaticitiesAvailable) messages.push_back("found no data for chromaticities and chroma matrix!");
}

// Channel("E-NOM.VAL", "2.4000") gives TEVOL-OPTIC:E-NOM.VAL{value{data{2.4000}} sevr{NO_ALARM}}
// and a line break.
std::string Channel(std::string_view name, const std::string& value) {
  return std::string(kChannelPrefix) + std::string(name) + "{value{data{" + value + std::string(kAlarm) + "\n";
}

std::string Replaced(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// Adds exactly one message, for success or failure, and the empty return value lets the caller
// tell the two apart.
std::string Written(const std::string& path, const std::string& text, std::vector<std::string>& messages) {
  if (!WriteFileAtomically(path, text)) {
    messages.push_back("could not write " + path);
    return {};
  }
  messages.push_back("wrote " + path);
  return path;
}

// The callers append the file name directly, so the returned text has to end with its separator in
// both cases.
std::string ExportDirectory(const LatticeModel& model, const std::string& directory) {
  return directory.empty() ? model.workingDirectory : DirectoryText(directory);
}

}  // namespace

std::string CurrentsExportBase(const LatticeModel& model) {
  // Lower case comes before the search, so "Ring.ZAN" also loses its extension and becomes "ring".
  // A name without ".zan" is kept whole.
  const std::string name = ToLower(std::filesystem::path(model.latticeFileName).filename().string());
  const size_t end = name.find(".zan");
  return end == std::string::npos ? name : name.substr(0, end);
}

std::string SnapshotText(const LatticeModel& model, const CurrentTable& table, const CurrentsExportData& data,
                         std::vector<std::string>& messages) {
  const std::string base = ToUpper(CurrentsExportBase(model));
  const std::string energy = FormatFixed(model.glob.energy, 6, 4);
  // The env and comments blocks are closed here, but the data brace stays open for all the
  // channels and is closed by the return statement.
  std::string text = "env{\nkeywords{" + base + "," + energy + "GeV}\n}\ncomments{" + model.glob.title + "}\n\ndata{\n";
  text += Channel("NAME-NOM.VAL", base);
  text += Channel("E-NOM.VAL", energy);
  NoDataMessages(data, messages);
  // The order of this table is the order of the lines in the file; each factor array is read by
  // fixed index, focusing pair first, x before y.
  const std::pair<std::string_view, double> values[] = {
      {"QX-NOM.VAL", data.qx},   {"QY-NOM.VAL", data.qy},   {"CX-NOM.VAL", data.cx},
      {"CY-NOM.VAL", data.cy},   {"QFX-FCTR.VAL", data.tuneFactors[0]}, {"QFY-FCTR.VAL", data.tuneFactors[1]},
      {"QDX-FCTR.VAL", data.tuneFactors[2]}, {"QDY-FCTR.VAL", data.tuneFactors[3]},
      {"SFX-FCTR.VAL", data.chromaFactors[0]}, {"SFY-FCTR.VAL", data.chromaFactors[1]},
      {"SDX-FCTR.VAL", data.chromaFactors[2]}, {"SDY-FCTR.VAL", data.chromaFactors[3]}};
  for (const auto& [name, value] : values) text += Channel(name, FormatFixed(value, 12, 8));
  for (const PhotonBeamPoint& p : data.photonBeams) {
    // Underscores in the beam point's name become hyphens; these lines carry no channel prefix.
    const std::string name = Replaced(p.name, '_', '-');
    const std::pair<std::string_view, double> beam[] = {{":BD-BETAX", p.betax}, {":BD-BETAY", p.betay}, {":BD-DISPX", p.dx}};
    for (const auto& [suffix, value] : beam) {
      text += name + std::string(suffix) + "{value{data{" + FormatFixed(value, 10, 3) + "}} servr{NO_ALARM}}\n";
    }
  }
  for (const PowerSupplySummary& s : table.supplies) {
    // Names of up to 25 characters fit whole: the fixed text after the name has 22 characters and
    // 22 + 25 = 47. For the gradient line it has 25, and 25 + 25 = 50, so both lines share the
    // same limit.
    text += (s.name + ":I-NOM.VAL{value{data{").substr(0, 47) + FormatFixed(s.meanCurrent, 12, 8) +
            std::string(kAlarm) + "\n";
    text += (s.name + ":B_I-GRAD.VAL{value{data{").substr(0, 50) + FormatFixed(s.meanSlope, 12, 8) +
            std::string(kAlarm) + "\n";
  }
  return text + "}\n";
}

std::string DeviceText(LatticeModel& model, const CurrentsExportData& data, std::vector<std::string>& messages,
                       MessageLog& log) {
  NoDataMessages(data, messages);
  const auto f = [](double x) { return FormatFixed(x, 12, 8); };
  std::string text = "{name TuneCoeff qx " + f(data.qx) + " qy " + f(data.qy) + " cx " + f(data.cx) + " cy " +
                     f(data.cy) + " kfqx " + f(data.tuneFactors[0]) + " kfqy " + f(data.tuneFactors[1]) + " kdqx " +
                     f(data.tuneFactors[2]) + " kdqy " + f(data.tuneFactors[3]) + " mfcx " + f(data.chromaFactors[0]) +
                     " mfcy " + f(data.chromaFactors[1]) + " mdcx " + f(data.chromaFactors[2]) + " mdcy " +
                     f(data.chromaFactors[3]) + "}{";
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    const Element& e = model.latticeElements[i];
    // Elements without an allocation entry have no supply or device attached and are left out.
    if (e.allocation.empty()) continue;
    std::string name = ToLower(e.name);
    // The search does not stop at a match, so renames chain in list order: with a to b followed by
    // b to c, the element a ends up as c. The first name of a pair must be in lower case to match.
    for (const auto& [from, to] : data.deviceRenames) {
      if (name == from) name = to;
    }
    // The value is the knob strength of the element, not a current, and appears once per element
    // however many allocation entries it has.
    const double q = GetKnobValue(model, static_cast<int>(i), 0, log);
    // Sextupoles are written as type 3 and every other kind as type 2.
    text += "{name tevol_" + name + (e.kind == kSextupole ? " type 3 " : " type 2 ") + "value " + f(q) + "}";
  }
  return text + "}";
}

std::string WriteSnapshot(const LatticeModel& model, const CurrentTable& table, const CurrentsExportData& data,
                          const std::string& directory, std::vector<std::string>& messages) {
  const std::string path = ExportDirectory(model, directory) + CurrentsExportBase(model) + ".snap";
  // Building the text first puts the "found no data" notes ahead of the line about the written
  // file.
  const std::string text = SnapshotText(model, table, data, messages);
  return Written(path, text, messages);
}

std::string WriteDeviceFile(LatticeModel& model, const CurrentsExportData& data, const std::string& directory,
                            std::vector<std::string>& messages, MessageLog& log) {
  const std::string path = ExportDirectory(model, directory) + CurrentsExportBase(model) + ".dev";
  // The model is not const here because GetKnobValue, called for each allocated element, takes it
  // that way.
  const std::string text = DeviceText(model, data, messages, log);
  return Written(path, text, messages);
}

}  // namespace zan
