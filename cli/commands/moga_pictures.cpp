/*
 * Writes one front picture for each unordered pair of objectives and one of the hypervolume, all
 * through WriteChartPictures; three objectives give 3 + 1 charts.
 */
#include "cli/commands/moga_pictures.h"

#include "cli/commands/ensemble_pictures.h"

namespace zan::cli {

bool WriteMogaPictures(const std::filesystem::path& dir, const MogaPictureData& data, std::ostream& err) {
  bool ok = true;
  for (size_t a = 0; a < data.objectives.size(); ++a) {
    for (size_t b = a + 1; b < data.objectives.size(); ++b) {
      // Each name is cut at its first space, so objectives must differ in their first word or
      // their pictures share a file name.
      const std::string name = "moga_front_" + data.objectives[a].substr(0, data.objectives[a].find(' ')) + "_" +
                               data.objectives[b].substr(0, data.objectives[b].find(' '));
      ok = WriteChartPictures(dir / name, MogaFrontChart(data, a, b), "moga", err) && ok;
    }
  }
  return WriteChartPictures(dir / "moga_hypervolume", MogaHypervolumeChart(data), "moga", err) && ok;
}

}  // namespace zan::cli
