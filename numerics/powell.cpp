#include "numerics/powell.h"

#include <array>
#include <cmath>

#include "numerics/line_search.h"

namespace zan {
namespace {

using Point = std::array<double, kPowellMaxVariables>;

// The state of one run: objective with its evaluation count, direction set and control.
class PowellRun {
 public:
  PowellRun(const PowellObjective& f, int n, PowellControl& control)
      : f_(f), n_(n), step_(control.step), control_(control) {
    for (int i = 0; i < n_; ++i) Direction(i, i) = 1.0;
  }

  double Evaluate(const Point& x) {
    ++evaluations_;
    return f_(std::span<const double>(x.data(), static_cast<size_t>(n_)));
  }

  // Minimises along xi from p: afterwards xi is the displacement made (xi scaled by the
  // step found), p the new point and the returned value the objective there.
  double LineMinimise(Point& p, Point& xi) {
    // The line p + s xi. Captured by one reference so that the std::function below keeps
    // the closure in its small-object buffer instead of allocating it.
    struct Line {
      const Point& origin;
      const Point& direction;
      Point trial;
    } line{p, xi, {}};
    const LineFunction along = [this, &line](double s) {
      for (int j = 0; j < n_; ++j) {
        line.trial[Index(j)] = line.origin[Index(j)] + s * line.direction[Index(j)];
      }
      return Evaluate(line.trial);
    };
    const Bracket bracket = BracketMinimum(along, step_, control_.runAway, control_.aborted);
    const LineMinimum minimum = BrentMinimum(along, bracket);
    for (int j = 0; j < n_; ++j) {
      xi[Index(j)] *= minimum.x;
      p[Index(j)] += xi[Index(j)];
    }
    return minimum.value;
  }

  // Direction i is column i of the direction set.
  double& Direction(int row, int i) { return directions_[Index(row * kPowellMaxVariables + i)]; }

  Point Column(int i) {
    Point column{};
    for (int j = 0; j < n_; ++j) column[Index(j)] = Direction(j, i);
    return column;
  }

  void SetColumn(int i, const Point& column) {
    for (int j = 0; j < n_; ++j) Direction(j, i) = column[Index(j)];
  }

  long evaluations() const { return evaluations_; }

  static size_t Index(int i) { return static_cast<size_t>(i); }

 private:
  const PowellObjective& f_;
  int n_;
  double step_;  // read once: the control's step is fixed for the run
  PowellControl& control_;
  std::array<double, kPowellMaxVariables * kPowellMaxVariables> directions_{};
  long evaluations_ = 0;
};

bool AllFinite(const Point& p, int n) {
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(p[static_cast<size_t>(j)])) return false;
  }
  return true;
}

}  // namespace

PowellSummary Powell(std::span<double> p, const PowellObjective& f, double ftol,
                     PowellControl& control) {
  PowellSummary summary;
  const int n = static_cast<int>(p.size());
  if (n < 1 || n > kPowellMaxVariables || !(ftol > 0.0) || !std::isfinite(control.step)) {
    return summary;
  }
  control.runAway = false;

  PowellRun run(f, n, control);
  Point point{};
  for (int j = 0; j < n; ++j) point[PowellRun::Index(j)] = p[PowellRun::Index(j)];
  auto finish = [&](PowellEnd end, double value) {
    for (int j = 0; j < n; ++j) p[PowellRun::Index(j)] = point[PowellRun::Index(j)];
    summary.end = end;
    summary.value = value;
    summary.evaluations = run.evaluations();
    return summary;
  };

  double fret = run.Evaluate(point);
  Point start = point;  // point at the start of the pass
  for (;;) {
    ++summary.passes;
    const double fp = fret;
    double largestDecrease = 0.0;
    int largestDirection = -1;
    for (int i = 0; i < n; ++i) {
      Point xi = run.Column(i);
      const double before = fret;
      fret = run.LineMinimise(point, xi);
      if (std::abs(before - fret) > largestDecrease) {
        largestDecrease = std::abs(before - fret);
        largestDirection = i;
      }
      if (control.aborted) return finish(PowellEnd::kAborted, fret);
    }
    // A NaN objective would never satisfy the stopping test, and an infinite one means
    // the search has run away: end the run as a broken-off one.
    if (!std::isfinite(fret) || !AllFinite(point, n)) {
      control.aborted = true;
      return finish(PowellEnd::kNonFinite, fret);
    }
    if (2.0 * std::abs(fp - fret) <= ftol * (std::abs(fp) + std::abs(fret))) {
      return finish(PowellEnd::kConverged, fret);
    }
    // Extrapolate along the net displacement of the pass.
    Point extrapolated{};
    Point displacement{};
    for (int j = 0; j < n; ++j) {
      const size_t k = PowellRun::Index(j);
      extrapolated[k] = 2.0 * point[k] - start[k];
      displacement[k] = point[k] - start[k];
    }
    start = point;
    const double fextrapolated = run.Evaluate(extrapolated);
    if (fextrapolated >= fp) continue;
    const double t = 2.0 * (fp - 2.0 * fret + fextrapolated) *
                         (fp - fret - largestDecrease) * (fp - fret - largestDecrease) -
                     largestDecrease * (fp - fextrapolated) * (fp - fextrapolated);
    if (t < 0.0) {
      // The displacement direction is worth keeping: minimise along it and let it take
      // the place of the direction that contributed most.
      fret = run.LineMinimise(point, displacement);
      if (largestDirection >= 0) run.SetColumn(largestDirection, displacement);
      if (control.aborted) return finish(PowellEnd::kAborted, fret);
    }
  }
}

}  // namespace zan
