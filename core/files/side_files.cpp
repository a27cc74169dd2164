/*
 * Reads the calibration and allocation tables that describe how magnets are powered, and converts
 * between current and magnet strength. Both files go through ReadSideFile and then a parser that
 * answers an unusable number with a warning instead of giving up. Allocation entries refer to a
 * calibration by its index in model.calibration, so the calibration file has to be read first.
 * getBfromI, getdBdI and getIfromB work on a single calibration entry and touch neither the files
 * nor the model.
 */
#include "core/files/side_files.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/expressions/expression.h"
#include "core/text/format.h"

namespace zan {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) { return ToUpper(a) == ToUpper(b); }

// The views point into the text, which must outlive them. Blank lines in the middle are kept so
// that callers can count lines, and an empty text still gives one empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A final line break ends the last line; it does not open another one.
    if (end == text.size() && line.empty() && start > 0) break;
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Rounds half to even and checks the int32 range.
std::optional<int> ToInt(double value) {
  const double rounded = std::nearbyint(value);
  // The negated test also rejects NaN, which fails both comparisons. Casting a double outside the
  // int range would be undefined behaviour.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<int>(rounded);
}

// x^a for x >= 0, with 0^a = 0 for every a.
double PowerOf(double base, double exponent) { return base == 0.0 ? 0.0 : std::pow(base, exponent); }

// (n-1)!, 1 for n <= 2. Large orders overflow to infinity, which makes the strength 0.
double MultipoleFactorial(int order) {
  double f = 1.0;
  // The order comes from a file and may be as large as an int allows; the finiteness test ends the
  // loop once f overflows, near i = 171.
  for (int i = 2; i < order && std::isfinite(f); ++i) f *= i;
  return f;
}

enum class CalibrationKey { kLeng, kImax, kBres, kTlin, kIsat, kAexp, kNexp, kMpol, kSfac };

struct CalibrationKeyName {
  std::string_view name;
  CalibrationKey key;
};

// The order matters: ReadCalibrationPart takes the first name in this table that occurs in a part,
// not the one that stands first in the text.
constexpr CalibrationKeyName kCalibrationKeys[] = {
    {"LENG", CalibrationKey::kLeng}, {"IMAX", CalibrationKey::kImax}, {"BRES", CalibrationKey::kBres},
    {"TLIN", CalibrationKey::kTlin}, {"ISAT", CalibrationKey::kIsat}, {"AEXP", CalibrationKey::kAexp},
    {"NEXP", CalibrationKey::kNexp}, {"MPOL", CalibrationKey::kMpol}, {"SFAC", CalibrationKey::kSfac},
};

// Stores one calibration value; false when an integer key's value is out of range.
bool StoreCalibrationValue(CalibrationEntry& entry, CalibrationKey key, double value) {
  switch (key) {
    case CalibrationKey::kLeng: entry.length = value; return true;
    case CalibrationKey::kImax: entry.imax = value; return true;
    case CalibrationKey::kBres: entry.bres = value; return true;
    case CalibrationKey::kTlin: entry.tlin = value; return true;
    // A zero saturation current means no saturation, like an absent one (not an infinite 1/ISAT).
    case CalibrationKey::kIsat: entry.invIsat = value != 0.0 ? 1.0 / value : 0.0; return true;
    case CalibrationKey::kAexp: entry.aexp = value; return true;
    case CalibrationKey::kNexp: entry.nexp = value; return true;
    case CalibrationKey::kMpol:
    case CalibrationKey::kSfac: {
      const std::optional<int> n = ToInt(value);
      if (!n) return false;
      (key == CalibrationKey::kMpol ? entry.mpol : entry.sfac) = *n;
      return true;
    }
  }
  return false;
}

// One part "KEY=value" of a calibration line: the first key found anywhere in the part is set.
void ReadCalibrationPart(std::string_view part, CalibrationEntry& entry, std::size_t lineNumber, MessageLog& log) {
  // Names are upper case, so the part must be upper-cased by the caller. A part that contains none
  // of them is passed over without a warning.
  for (const CalibrationKeyName& k : kCalibrationKeys) {
    if (part.find(k.name) == std::string_view::npos) continue;
    const std::size_t equals = part.find('=');
    const std::string valueText = TrimSpaces(equals == std::string_view::npos ? part : part.substr(equals + 1));
    const std::optional<double> value = ParsePlainNumber(valueText);
    if (!value || !StoreCalibrationValue(entry, k.key, *value)) {
      log.Log(kLogWarning, "calibration file line " + std::to_string(lineNumber) + ": invalid value \"" +
                               TrimSpaces(part) + "\" ignored");
    }
    return;
  }
}

}  // namespace

// Bytes are read in binary mode, so CR LF line ends arrive unchanged and SplitLines removes the
// CR. The text is empty unless the status is kOk.
FileText ReadTextFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {FileStatus::kMissing, {}};
  // Only regular files: a directory, a device or a pipe named by mistake is not read.
  if (!std::filesystem::is_regular_file(path, ec)) return {FileStatus::kUnreadable, {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {FileStatus::kUnreadable, {}};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {FileStatus::kUnreadable, {}};
  return {FileStatus::kOk, std::move(text)};
}

// No separator is put between the two parts, so the directory must end with its own. The length
// limit applies to the name alone, before the extension is added: "magnets" becomes "magnets.dat"
// behind the directory.
std::string SideFileName(std::string_view workingDirectory, std::string_view name) {
  std::string fileName(workingDirectory);
  fileName.append(name.substr(0, kMaxSideFileNameLength));
  if (fileName.find(".dat") == std::string::npos && fileName.find(".DAT") == std::string::npos) {
    fileName += ".dat";
  }
  return fileName;
}

// Walks down from base one component at a time, preferring an exact match and otherwise scanning
// the directory for a name that differs only in case. The base itself must match exactly. When any
// component has no match the original path comes back, so the caller then sees a missing file.
std::filesystem::path ResolveIgnoringCase(const std::filesystem::path& base, const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  const std::string full = path.generic_string();
  const std::string prefix = base.generic_string();
  if (prefix.empty() || full.compare(0, prefix.size(), prefix) != 0) return path;
  std::filesystem::path resolved = base;
  // relative_path drops a leading slash; appending an absolute path with "/" would replace the
  // base instead of extending it.
  for (const std::filesystem::path& component : std::filesystem::path(full.substr(prefix.size())).relative_path()) {
    std::filesystem::path candidate = resolved / component;
    if (!std::filesystem::exists(candidate, ec)) {
      bool found = false;
      // A directory that cannot be opened or read further sets ec and ends the scan, which then
      // counts as no match.
      for (std::filesystem::directory_iterator it(resolved, ec), end; !ec && it != end; it.increment(ec)) {
        if (EqualIgnoringCase(it->path().filename().string(), component.string())) {
          candidate = it->path();
          found = true;
          break;
        }
      }
      if (!found) return path;
    }
    resolved = candidate;
  }
  return resolved;
}

// Each line gives one entry, blank lines included, so an entry's index is its line number minus
// one. For "QF: LENG=0.2, BRES=0.01;" the name is QF, the comma closes the part that sets the
// length to 0.2, and the semicolon closes the one that sets bres to 0.01. Keys that are not given
// keep the defaults of CalibrationEntry.
std::vector<CalibrationEntry> ParseCalibrationText(std::string_view text, MessageLog& log) {
  std::vector<CalibrationEntry> table;
  std::size_t lineNumber = 0;
  for (const std::string_view rawLine : SplitLines(text)) {
    ++lineNumber;
    const std::string line = ToUpper(rawLine);
    CalibrationEntry entry;
    const std::size_t colon = line.find(':');
    // Without a ":" the name is empty and the whole line holds the parameters.
    const std::string_view head = colon == std::string::npos ? std::string_view() : std::string_view(line).substr(0, colon);
    std::string_view rest = colon == std::string::npos ? std::string_view(line) : std::string_view(line).substr(colon + 1);
    entry.name = TrimSpaces(head).substr(0, kMaxCalibrationNameLength);
    for (;;) {
      const std::size_t comma = rest.find(',');
      if (comma == std::string_view::npos) {
        // The last part is read only when it is closed by ";".
        const std::string last = TrimSpaces(rest);
        if (!last.empty() && last.back() == ';') {
          ReadCalibrationPart(std::string_view(last).substr(0, last.size() - 1), entry, lineNumber, log);
        }
        break;
      }
      ReadCalibrationPart(rest.substr(0, comma), entry, lineNumber, log);
      rest.remove_prefix(comma + 1);
    }
    table.push_back(std::move(entry));
  }
  return table;
}

// Replaces the allocations of all defined elements. The fields used are element name, device,
// calibration name, polarity, number and power supply, at positions 1, 2, 3, 5, 6 and 7.
// "QF,D1,C1,,NEG,2,P1" gives the elements named QF an entry with polarity -1 and number 2.
void ParseAllocationText(std::string_view text, LatticeModel& model, MessageLog& log) {
  for (Element& element : model.definedElements) element.allocation.clear();
  std::size_t lineNumber = 0;
  for (const std::string_view rawLine : SplitLines(text)) {
    ++lineNumber;
    const std::string line = ToUpper(rawLine);
    if (TrimSpaces(line).empty()) continue;
    // Six fields separated by ",", the seventh is the rest of the line.
    std::string fields[7];
    std::string_view rest(line);
    for (int f = 0; f < 6; ++f) {
      const std::size_t comma = rest.find(',');
      fields[f] = TrimSpaces(rest.substr(0, comma));
      // Once the commas run out the rest becomes empty, so the fields missing from a short line
      // are read as empty strings.
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    fields[6] = TrimSpaces(rest);

    AllocationEntry entry;
    entry.device = fields[1].substr(0, kMaxDeviceNameLength);
    entry.powerSupply = fields[6].substr(0, kMaxDeviceNameLength);
    // An empty calibration field names no calibration (not the entry of an empty line).
    const std::string calibrationName = fields[2].substr(0, kMaxCalibrationNameLength);
    for (std::size_t c = 0; c < model.calibration.size() && !calibrationName.empty(); ++c) {
      // The search does not stop at a match: with duplicate names the last entry wins.
      if (model.calibration[c].name == calibrationName) entry.calibration = static_cast<int>(c);
    }
    entry.polarity = fields[4] == "POS" ? 1 : (fields[4] == "NEG" ? -1 : 0);
    if (!fields[5].empty()) {
      const std::optional<double> number = ParsePlainNumber(fields[5]);
      const std::optional<int> n = number ? ToInt(*number) : std::nullopt;
      if (n) {
        entry.number = *n;
      } else {
        log.Log(kLogWarning, "allocation file line " + std::to_string(lineNumber) + ": invalid number \"" +
                                 fields[5] + "\" taken as 0");
      }
    }
    // Several elements may share the name and each gets its own copy; an element named on several
    // lines collects the entries in file order. A name that no element has is dropped silently.
    for (Element& element : model.definedElements) {
      if (EqualIgnoringCase(element.name, fields[0])) element.allocation.push_back(entry);
    }
  }
}

namespace {

// Reads a side file; logs a warning and returns nothing when it cannot be read.
std::optional<std::string> ReadSideFile(const std::string& fileName, std::string_view what,
                                        const LatticeModel& model, MessageLog& log) {
  // Only the path that is opened has its case corrected; the messages show the file name as it was
  // requested.
  const std::filesystem::path path = ResolveIgnoringCase(model.workingDirectory, fileName);
  FileText file = ReadTextFile(path);
  switch (file.status) {
    case FileStatus::kOk: return std::move(file.text);
    case FileStatus::kMissing: log.Log(kLogWarning, std::string(what) + " file " + fileName + " does not exist"); break;
    case FileStatus::kUnreadable: log.Log(kLogWarning, "can not read " + std::string(what) + " file " + fileName); break;
  }
  return std::nullopt;
}

}  // namespace

bool ReadCalibrationFile(const std::string& fileName, LatticeModel& model, MessageLog& log) {
  // Cleared before reading, so a failed read leaves an empty table and not the previous one.
  model.calibration.clear();
  const std::optional<std::string> text = ReadSideFile(fileName, "calibration", model, log);
  if (!text) return false;
  model.calibration = ParseCalibrationText(*text, log);
  return true;
}

bool ReadAllocationFile(const std::string& fileName, LatticeModel& model, MessageLog& log) {
  // ParseAllocationText clears these too, but it is not reached when the file cannot be read.
  for (Element& element : model.definedElements) element.allocation.clear();
  const std::optional<std::string> text = ReadSideFile(fileName, "allocation", model, log);
  if (!text) return false;
  ParseAllocationText(*text, model, log);
  return true;
}

// Beam rigidity in T m, with the momentum taken as energy over the speed of light, as for
// ultra-relativistic particles. 3 GeV gives 3e9 / 299792458, about 10.007.
double MagneticRigidity(double energyGeV) { return energyGeV * 1e9 / 299792458.0; }

// The field is bres + tlin * I / (1 + sfac * (I / Isat)^aexp)^nexp, divided by the rigidity and by
// (mpol-1)!. It is computed for the absolute current and then given the current's sign, remanent
// part included. With bres 0, tlin 0.01, no saturation and mpol 2, 100 A gives a field of 1 and,
// at 3 GeV, a strength of about 0.0999.
double getBfromI(const CalibrationEntry& entry, double current, double energyGeV) {
  const double i = std::fabs(current);
  const double sat = 1.0 + entry.sfac * PowerOf(i * entry.invIsat, entry.aexp);
  const double b = entry.bres + entry.tlin * i / PowerOf(sat, entry.nexp);
  const double signedB = current < 0.0 ? -b : b;
  return signedB / MagneticRigidity(energyGeV) / MultipoleFactorial(entry.mpol);
}

// Slope of the saturation curve in getBfromI relative to tlin, so it is 1 without saturation; bres
// is constant and drops out. With sfac 1, a current equal to Isat, aexp 2 and nexp 0.5, d is 1 and
// the result is 1 / 2^1.5, about 0.354.
double getdBdI(const CalibrationEntry& entry, double current) {
  const double d = entry.sfac * PowerOf(std::fabs(current) * entry.invIsat, entry.aexp);
  return (1.0 + d * (1.0 - entry.aexp * entry.nexp)) / PowerOf(1.0 + d, entry.nexp + 1.0);
}

// Inverts getBfromI numerically, starting from the current that would give the strength without
// saturation. A zero tlin returns 0, since no current can be derived from it.
double getIfromB(const CalibrationEntry& entry, double strength, double energyGeV, MessageLog& log) {
  if (entry.tlin == 0.0) return 0.0;
  const double linear =
      (MultipoleFactorial(entry.mpol) * strength * MagneticRigidity(energyGeV) - entry.bres) / entry.tlin;
  if (entry.invIsat == 0.0) return linear;

  auto f = [&](double current) { return getBfromI(entry, current, energyGeV) - strength; };
  // The solution is sought within 20 % of the linear current. If saturation moves it further out,
  // both ends have the same sign and the linear value is returned with an error logged.
  const double a = 0.8 * linear;
  const double b = 1.2 * linear;
  const double fa = f(a);
  const double fb = f(b);
  if ((fa > 0.0 && fb > 0.0) || (fa < 0.0 && fb < 0.0)) {
    log.Log(kLogError, "getIfromB > ERROR: bracketing failed - use linear inversion !");
    return linear;
  }
  // Bisection from the end where the function is negative (the lower one).
  double start = fa <= fb ? a : b;
  double step = (fa <= fb ? b : a) - start;
  for (int iteration = 0; iteration < 40; ++iteration) {
    step *= 0.5;
    const double value = f(start + step);
    // Keeps the function at start at or below zero while the remaining interval halves. For a
    // linear current of 100 the interval is 40 wide and step falls below 1e-6 after 26 halvings;
    // the limit of 40 bounds wider ones.
    if (value <= 0.0) start += step;
    if (std::fabs(step) < 1e-6 || value == 0.0) break;
  }
  return start;
}

}  // namespace zan
