// Asking for a strength file (the optics window's quadrupole import, the sextupole window's
// strength load): the file dialog opens in the lattice's strength directory, and the chosen
// file is read as lines.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "core/model/lattice_model.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_boxes.h"

class QWidget;

namespace zan {

// The lines of the chosen file; nothing when the user cancelled or the file cannot be read
// (then an error box "could not read " + name has been shown).
std::optional<std::vector<std::string>> AskStrengthFileLines(QWidget* parent, FileDialogs& dialogs,
                                                             MessageBoxes& boxes, const LatticeModel& model,
                                                             const QString& title);

}  // namespace zan
