/*
 * Reads the options of a dynamic-aperture run into a DaJob and supplies the JSON names, units and
 * cell centres of a grid's axes. ParseDaJob settles the plane first, because the meaning of the
 * two --grid numbers depends on it, then converts per cent to fractions, and builds an explicit
 * grid only from a full set of ranges and cells. Its checks report through `error`, which must be
 * empty on entry: text already there makes the parse fail.
 */
#include "cli/jobs/da_job.h"

#include <cmath>
#include <utility>

#include "cli/jobs/tracking_job.h"
#include "core/text/format.h"

namespace zan::cli {
namespace {

constexpr int kDefaultTurns = 100;
constexpr int kMaxCellsPerAxis = 100000;
constexpr long long kMaxCells = 10000000;

// Two numbers separated by `separator`; nothing when the text is not that.
std::optional<std::pair<double, double>> NumberPair(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) return std::nullopt;
  const std::optional<double> a = ParseNumber(TrimSpaces(text.substr(0, at)));
  const std::optional<double> b = ParseNumber(TrimSpaces(text.substr(at + 1)));
  if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b)) return std::nullopt;
  return std::make_pair(*a, *b);
}

// NaN fails the first comparison and infinity fails a finite bound, so a value that passes can be
// cast to an integer type that holds both bounds.
bool Whole(double x, double low, double high) { return x == std::floor(x) && x >= low && x <= high; }

}  // namespace

// dp/p lies on the horizontal axis in the kDppY plane and on the vertical one in kXDpp. With toSi
// 0.01 a centre of 2 % becomes 0.02.
DaAxisKeys AxisKeys(DaPlane plane, bool horizontal) {
  const bool dpp = horizontal ? plane == DaPlane::kDppY : plane == DaPlane::kXDpp;
  if (dpp) return {"dpp_percent", "dpp", 0.01};
  return horizontal ? DaAxisKeys{"x_mm", "x", 0.001} : DaAxisKeys{"y_mm", "y", 0.001};
}

const char* AreaKey(DaPlane plane) { return plane == DaPlane::kXY ? "area_mm2" : "area_mm_percent"; }

// Walks just the first row or the first column, which relies on the cells of one column sharing h
// and the cells of one row sharing v.
std::vector<double> AxisCentres(const DaGrid& grid, bool horizontal, double scale) {
  std::vector<double> c;
  const int n = horizontal ? grid.h.cells : grid.v.cells;
  for (int i = 0; i < n; ++i) {
    const DaTestPoint& p = grid.points[static_cast<size_t>(horizontal ? grid.Index(i, 0) : grid.Index(0, i))];
    c.push_back((horizontal ? p.h : p.v) * scale);
  }
  return c;
}

std::optional<DaJob> ParseDaJob(const ParsedArgs& args, std::string& error, std::optional<DaPlane> plane) {
  DaJob job;
  DaSettings& s = job.settings;
  s.turns = kDefaultTurns;
  const std::string planeText = args.Value("--plane").value_or("");
  bool known = plane.has_value();
  if (plane) s.plane = *plane;
  for (const PlaneName& p : kPlanes) {
    if (!plane && planeText == p.option) {
      s.plane = p.plane;
      known = true;
    }
  }
  if (!known) {
    error = "--plane must be xy, xdp or ydp";
    return std::nullopt;
  }
  const double turns = NumberOr(args, "--turns", kDefaultTurns, error);
  const double dpp = NumberOr(args, "--dpp", 0.0, error);
  const double range = NumberOr(args, "--range", 3.0, error);
  const double threads = NumberOr(args, "--threads", 0.0, error);
  if (!error.empty()) return std::nullopt;
  if (!Whole(turns, 1, 1e9)) error = "--turns needs a positive whole number";
  // Written as a negated condition so that NaN is refused too.
  if (!(std::abs(dpp) < 100.0)) error = "--dpp must lie within -100 .. 100 %";
  if (!(range > 0.0 && range < 100.0)) error = "--range needs a number above 0 and below 100 [%]";
  s.turns = static_cast<int>(turns);
  s.dppOffset = dpp / 100.0;
  s.dppRange = range / 100.0;
  job.threads = static_cast<int>(threads);
  // --grid and --aperture are checked by their shared declarations before any work starts.
  if (const std::optional<std::string> text = args.Value("--grid")) {
    // The first number belongs to the horizontal axis, the second to the vertical; whichever axis
    // carries dp/p sets exponentP, so in the kDppY plane "a,b" fills exponentP and exponentY.
    if (const auto e = NumberPair(*text, ',')) {
      (s.plane == DaPlane::kDppY ? s.exponentP : s.exponentX) = static_cast<int>(e->first);
      (s.plane == DaPlane::kXDpp ? s.exponentP : s.exponentY) = static_cast<int>(e->second);
    }
  }
  if (const std::optional<std::string> text = args.Value("--aperture")) {
    if (const auto a = NumberPair(*text, ',')) {
      s.aperxMm = a->first;
      s.aperyMm = a->second;
    }
  }
  // Global apertures replace the element apertures, as in zan track and zan adts.
  s.elementApertures = !args.Has("--no-element-apertures") && !args.Has("--aperture");
  // Each Has adds 0 or 1, so a sum of 1 or 2 means an incomplete set, and 0 leaves job.grid empty.
  const int explicitParts = args.Has("--x-range") + args.Has("--y-range") + args.Has("--cells");
  if (explicitParts != 0 && explicitParts != 3) {
    error = "--x-range, --y-range and --cells go together";
  } else if (explicitParts == 3) {
    const auto h = NumberPair(*args.Value("--x-range"), ':');
    const auto v = NumberPair(*args.Value("--y-range"), ':');
    const auto n = NumberPair(*args.Value("--cells"), ',');
    if (!h || !v || !(h->second > h->first) || !(v->second > v->first)) {
      // The product is formed in double, where 100000 x 100000 cannot overflow as it would in a
      // 32-bit int. 5000,2000 is exactly the allowed 10,000,000 cells.
      error = "--x-range and --y-range need MIN:MAX with MIN below MAX";
    } else if (!n || !Whole(n->first, 2, kMaxCellsPerAxis) || !Whole(n->second, 2, kMaxCellsPerAxis) ||
               n->first * n->second > static_cast<double>(kMaxCells)) {
      error = "--cells needs NH,NV, whole numbers of at least 2 and at most 10,000,000 cells in all";
    } else {
      job.grid = CentreGrid(s.plane, h->first, h->second, static_cast<int>(n->first), v->first, v->second,
                            static_cast<int>(n->second));
    }
  }
  if (!error.empty()) return std::nullopt;
  return job;
}

}  // namespace zan::cli
