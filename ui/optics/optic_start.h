// Tstartsel ("Select starting point"): where the optics (or the orbit) start: the periodic or
// symmetric solution, the initial or final values, or an OpticsMarker, with the values of the
// chosen start point in edit fields. "Apply" and "Done" store the values and the choice and
// report the start position; the window then runs and redraws.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "core/model/lattice_model.h"
#include "optics/solution/optics_run.h"
#include "ui/common/message_boxes.h"

class QButtonGroup;
class QWidget;

namespace zan {

class NumericEdit;

class Tstartsel : public QDialog {
  Q_OBJECT

 public:
  enum Mode { kOpticsMode = 0, kOrbitMode = 1, kInjectionMode = 2 };

  Tstartsel(LatticeModel& model, OpticsRunOptions& options, MessageBoxes& boxes, Mode mode,
            QWidget* parent = nullptr);

 signals:
  // The choice was stored; runs start from this lattice position.
  void Applied(int startPosition);

 private:
  void ChoiceChanged();
  bool Store();
  // The values of a choice: initial, final or the marker's (orbit values in orbit mode).
  std::array<double, 6> ValuesOf(int choice) const;

  LatticeModel& model_;
  OpticsRunOptions& options_;
  MessageBoxes& boxes_;
  Mode mode_;
  std::vector<int> markers_;
  QButtonGroup* group_ = nullptr;
  QWidget* panel_ = nullptr;
  std::array<NumericEdit*, 6> edits_{};
};

}  // namespace zan
