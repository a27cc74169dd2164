// Ttuneplot ("Tune Diagram"): the one tune-diagram window of the program. Other windows put
// the working point and their tunes on it through TuneDiagramInput; it shows itself only while
// the lattice has a periodic solution, at the top right of the screen. Buttons change the order,
// zoom and pan the view; "Export" writes the picture as NAME_tuneplot.wmf (.svg, .png beside).
#pragma once

#include <QWidget>
#include <array>

#include "core/workspace.h"
#include "optics/tune/tune_diagram.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace zan {

class TuneDiagramArea;

class Ttuneplot : public QWidget, public TuneDiagramInput {
  Q_OBJECT

 public:
  // Reads its settings from the workspace; created hidden.
  explicit Ttuneplot(Workspace& workspace, QWidget* parent = nullptr);
  ~Ttuneplot() override;

  void SetWorkingPoint(double qx, double qy) override;
  void ClearPoints() override;
  void AddTunePoint(bool line, double a, double b, double qy, double qx) override;
  void SetChromaticCurve(double d, double c1x, double c1y, double c2x, double c2y, double c3x,
                         double c3y) override;
  void AddScanPoint(int series, double qy, double qx) override;

  // Writes the settings "tdiag/..." into the workspace (on closing, and at the program's exit).
  void StoreSettings();
  // The export: the picture at a multiple of the screen size into the working directory.
  // Returns the metafile's path, empty when a file could not be written.
  std::string Export();

  const TuneDiagram& Diagram() const { return diagram_; }
  // The picture of the diagram as on the screen.
  QImage Picture() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void LayOutControls();
  // Shows the window when the lattice has a periodic solution, else hides it; the answer.
  bool UpdateVisibility();
  void Changed();

  Workspace& workspace_;
  TuneDiagram diagram_;
  TuneDiagramArea* area_ = nullptr;
  std::array<QLabel*, kMaxResonanceOrder> legend_{};
  QLabel* orderLabel_ = nullptr;
  QCheckBox* nsys_ = nullptr;
  QCheckBox* skew_ = nullptr;
  std::array<QPushButton*, 2> orderButtons_{};
  std::array<QPushButton*, 8> viewButtons_{};
};

}  // namespace zan
