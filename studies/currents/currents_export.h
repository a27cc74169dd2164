// The control-system exports of the magnet currents: the snapshot file (BASE.snap, one channel
// per line) and the device file (BASE.dev, one line).
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/model/lattice_model.h"
#include "core/text/log.h"
#include "studies/currents/currents_table.h"

namespace zan {

struct PhotonBeamPoint {
  std::string name;
  double betax = 0.0, betay = 0.0, dx = 0.0;
};

// What the exports take from other windows, and the installation's own names.
struct CurrentsExportData {
  bool tunesAvailable = false;
  double qx = 0.0, qy = 0.0;
  std::array<double, 4> tuneFactors{};  // QFX, QFY, QDX, QDY
  bool chromaticitiesAvailable = false;
  double cx = 0.0, cy = 0.0;
  std::array<double, 4> chromaFactors{};  // SFX, SFY, SDX, SDY
  std::vector<PhotonBeamPoint> photonBeams;
  // Lower-case element names replaced by device names in the device file.
  std::vector<std::pair<std::string, std::string>> deviceRenames;
};

// The lattice file name without directory, in lower case, up to the first ".zan".
std::string CurrentsExportBase(const LatticeModel& model);

// The file texts; `messages` receives the "found no data ..." lines.
std::string SnapshotText(const LatticeModel& model, const CurrentTable& table, const CurrentsExportData& data,
                         std::vector<std::string>& messages);
std::string DeviceText(LatticeModel& model, const CurrentsExportData& data, std::vector<std::string>& messages,
                       MessageLog& log);

// Writes DIR/BASE.snap (snapshot) or DIR/BASE.dev (device), DIR the lattice's directory when
// empty. `messages` gets the memo lines ("found no data ...", "wrote " + path, or
// "could not write " + path). Returns the path, empty on failure.
std::string WriteSnapshot(const LatticeModel& model, const CurrentTable& table, const CurrentsExportData& data,
                          const std::string& directory, std::vector<std::string>& messages);
std::string WriteDeviceFile(LatticeModel& model, const CurrentsExportData& data, const std::string& directory,
                            std::vector<std::string>& messages, MessageLog& log);

}  // namespace zan
