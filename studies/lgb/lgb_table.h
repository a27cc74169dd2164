// The profile table of an LGB: per slice its position, length, angles, field and the optics at
// its start, then the end of the bend.
#pragma once

#include <string>

#include "core/model/lattice_model.h"
#include "studies/lgb/lgb_study.h"

namespace zan {

// The text of the table for the working profile of the study.
std::string LgbTableText(const LgbStudy& study);

// Working directory + lattice file name up to its first "." + "_LGB_" + name + ".txt".
std::string LgbTableFileName(const LatticeModel& model, const std::string& name);

// Writes the table; false when the file cannot be written.
bool WriteLgbTable(const LgbStudy& study, const std::string& path);

}  // namespace zan
