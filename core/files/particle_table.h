// The particle file of batch tracking: a header line x_mm,px_mrad,y_mm,py_mrad,dpp_percent, then
// one line of five comma-separated numbers per particle (offsets from the closed orbit in mm and
// mrad, dp/p in %). Line ends LF or CR LF; blank lines are skipped.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zan {

inline constexpr std::string_view kParticleTableHeader = "x_mm,px_mrad,y_mm,py_mrad,dpp_percent";

using ParticleRow = std::array<double, 5>;  // x [mm], px [mrad], y [mm], py [mrad], dp/p [%]

// The rows of the file's text; nothing, with `error` saying which line is wrong and why, when a
// line is not five finite numbers (more columns than five included) or the header is missing.
std::optional<std::vector<ParticleRow>> ParseParticleTable(std::string_view text, std::string& error);

}  // namespace zan
