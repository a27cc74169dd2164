// The tune diagram's content: the working point, the square view around it, the resonance lines
// up to the chosen order, and the points and curves other calculations add (tunes from tracking,
// the chromatic tune curve, the amplitude footprint, the points of an amplitude scan).
// No drawing here: plot/pictures/tune_diagram_plot.h draws it, ui/tune_plot.h shows it in a window.
#pragma once

#include <array>
#include <vector>

#include "core/settings/settings.h"
#include "optics/tune/tune_resonances.h"

namespace zan {

// How other windows and calculations put their tunes on the diagram. The window implements it
// (showing itself only when the lattice has a periodic solution); TuneDiagram holds the data.
class TuneDiagramInput {
 public:
  virtual ~TuneDiagramInput() = default;
  // Stores the working point (ring tunes), centres the view on it, clears every added point and
  // curve and recomputes the resonance lines.
  virtual void SetWorkingPoint(double qx, double qy) = 0;
  // Removes the tune points, the chromatic curve and the scan points.
  virtual void ClearPoints() = 0;
  // A tune point with colour parameter c = b/a (0 when a <= 0); with `line` a line from the
  // working point leads to it (footprint points).
  virtual void AddTunePoint(bool line, double a, double b, double qy, double qx) = 0;
  // The chromatic tune curve Q(±h) = Q0 ± c1 h + c2 h² ± c3 h³ for h up to d.
  virtual void SetChromaticCurve(double d, double c1x, double c1y, double c2x, double c2y, double c3x,
                                 double c3y) = 0;
  // A point of scan series 0, 1 or 2 (other series are ignored).
  virtual void AddScanPoint(int series, double qy, double qx) = 0;
};

struct MarkedTune {
  TunePoint q;
  bool line = false;  // drawn with a line from the working point
  double c = 0.0;     // colour parameter in [-1, 1]: 0 green, +1 magenta, -1 cyan
};

inline constexpr int kChromaticCurvePoints = 50;
inline constexpr int kScanSeries = 3;
// Zoom limits of the view's width: narrower shows no line, wider would list too many.
inline constexpr double kMinTuneRange = 1e-4;
inline constexpr double kMaxTuneRange = 4.0;

struct TuneDiagramSettings {
  int size = 300;        // window width [pixels]
  double range = 0.5;    // width and height of the view
  int order = 3;         // highest resonance order shown, 1 … 12
  bool skew = false;     // skew lines shown
  bool nonSystematic = false;  // non-systematic lines shown
};

// "tdiag/size", "tdiag/qrang", "tdiag/order", "tdiag/skew", "tdiag/nsys", brought into range;
// the defaults for keys the store does not have.
TuneDiagramSettings ReadTuneDiagramSettings(const SettingsStore& store);
void WriteTuneDiagramSettings(const TuneDiagramSettings& settings, SettingsStore& store);

class TuneDiagram : public TuneDiagramInput {
 public:
  explicit TuneDiagram(const TuneDiagramSettings& settings = {});

  void SetWorkingPoint(double qx, double qy) override;
  void ClearPoints() override;
  void AddTunePoint(bool line, double a, double b, double qy, double qx) override;
  void SetChromaticCurve(double d, double c1x, double c1y, double c2x, double c2y, double c3x,
                         double c3y) override;
  void AddScanPoint(int series, double qy, double qx) override;

  // Number of periods of the lattice: lines with l not a multiple of it are non-systematic.
  void SetPeriods(int periods);

  // The buttons: "+" / "-" order up to 12 / down to 1; "<->" zoom in (range × 2/3), ">-<" zoom
  // out (× 3/2); "<", ">" shift the view by ∓ range/3 in Qx, "L", "V" by ± range/3 in Qy; "O"
  // centres it on the working point. Each recomputes the lines.
  void RaiseOrder();
  void LowerOrder();
  void ZoomIn();
  void ZoomOut();
  void ShiftLeft();
  void ShiftRight();
  void ShiftUp();
  void ShiftDown();
  void Centre();
  void SetSkew(bool on) { settings_.skew = on; }
  void SetNonSystematic(bool on) { settings_.nonSystematic = on; }

  const TuneDiagramSettings& Settings() const { return settings_; }
  TunePoint WorkingPoint() const { return working_; }
  TunePoint Shift() const { return shift_; }
  TuneWindow Window() const;
  const std::vector<ResonanceLine>& Lines() const { return lines_; }
  // Whether a line is drawn with the current switches (skew and non-systematic lines only when
  // their switch is on).
  bool Shown(const ResonanceLine& line) const;
  const std::vector<MarkedTune>& TunePoints() const { return points_; }
  bool HasChromaticCurve() const { return hasCurve_; }
  // The curve for positive and for negative momentum deviation, from h = d/50 to d.
  const std::vector<TunePoint>& CurvePlus() const { return curvePlus_; }
  const std::vector<TunePoint>& CurveMinus() const { return curveMinus_; }
  const std::vector<TunePoint>& ScanPoints(int series) const { return scan_[static_cast<size_t>(series)]; }

 private:
  void UpdateLines();

  TuneDiagramSettings settings_;
  int periods_ = 1;
  TunePoint working_;
  TunePoint shift_;
  std::vector<ResonanceLine> lines_;
  std::vector<MarkedTune> points_;
  bool hasCurve_ = false;
  std::vector<TunePoint> curvePlus_, curveMinus_;
  std::array<std::vector<TunePoint>, kScanSeries> scan_;
};

}  // namespace zan
