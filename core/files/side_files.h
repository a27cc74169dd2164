// The two side files a lattice may name: the calibration file (excitation curves of magnet
// types) and the allocation file (which device and power supply drive each magnet), and the
// conversion between magnet current and strength that the calibration data define.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"

namespace zan {

inline constexpr std::size_t kMaxCalibrationNameLength = 12;
inline constexpr std::size_t kMaxDeviceNameLength = 25;

enum class FileStatus { kOk, kMissing, kUnreadable };
struct FileText {
  FileStatus status = FileStatus::kMissing;
  std::string text;  // the whole file, bytes as stored
};
// Reads a whole regular file; a directory, device or pipe counts as unreadable.
FileText ReadTextFile(const std::filesystem::path& path);

// The full name of a side file named in the lattice: working directory + name (the name cut
// to 100 characters), with ".dat" appended unless the name contains ".dat" or ".DAT".
std::string SideFileName(std::string_view workingDirectory, std::string_view name);

// Finds a file whose name may differ in letter case from `path` in any component below
// `base` (the lattice reader upper-cases the names it reads, the file system may not).
// Returns the exact path when it exists, else the first case-insensitive match, else `path`.
std::filesystem::path ResolveIgnoringCase(const std::filesystem::path& base, const std::filesystem::path& path);

// Parses the text of a calibration file: one entry per line, "NAME: KEY=value, KEY=value;"
// with the keys LENG, IMAX, BRES, TLIN, ISAT, AEXP, NEXP, MPOL, SFAC. Every line, even an
// empty one, gives an entry. Values that are not plain numbers are reported and left at
// their defaults.
std::vector<CalibrationEntry> ParseCalibrationText(std::string_view text, MessageLog& log);

// Parses the text of an allocation file into the allocation lists of the defined elements:
// "element, device, calibration, -, polarity, number, power supply" per line. The lists of
// all elements are emptied first; calibration names refer to `model.calibration`.
void ParseAllocationText(std::string_view text, LatticeModel& model, MessageLog& log);

// Read the named file into the model; false (with a warning in the log) when the file does
// not exist or cannot be read, in which case the model's table is left empty.
bool ReadCalibrationFile(const std::string& fileName, LatticeModel& model, MessageLog& log);
bool ReadAllocationFile(const std::string& fileName, LatticeModel& model, MessageLog& log);

// Magnetic rigidity B rho [T m] of a beam of the given energy [GeV].
double MagneticRigidity(double energyGeV);

// Normalised strength (k, m or BnL as the multipole order says) of a magnet of this type at
// current I [A], for a beam of energy E [GeV]: the field B = BRES + TLIN |I| / sat^NEXP with
// the saturation sat = 1 + SFAC (|I|/ISAT)^AEXP, signed as I, divided by B rho and (MPOL-1)!.
double getBfromI(const CalibrationEntry& entry, double current, double energyGeV);

// Slope of |I| / sat^NEXP with respect to |I|, relative to the unsaturated slope 1.
double getdBdI(const CalibrationEntry& entry, double current);

// Current that gives the normalised strength k: the linear inversion, refined by bisection
// between 0.8 and 1.2 times it when the magnet saturates. Logs an error and returns the
// linear estimate when the bracket does not contain the root. 0 when TLIN = 0.
double getIfromB(const CalibrationEntry& entry, double strength, double energyGeV, MessageLog& log);

}  // namespace zan
