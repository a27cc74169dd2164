// TLGBEdit ("Longitudinal Gradient Bend Editor"): designs a longitudinal-gradient bend with the
// LgbStudy of the library, optimises it on a worker thread (the run button becomes "Interrupt"),
// compares it with the homogeneous bend, and creates, loads, overwrites and deletes LGBs in the
// lattice's definitions. The window keeps nothing when it is closed.
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <memory>

#include "core/workspace.h"
#include "studies/lgb/lgb_study.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace zan {

class MessageBoxes;
class NumericEdit;
class NumericLabel;
class TFigure;

class TLGBEdit : public QWidget {
  Q_OBJECT

 public:
  TLGBEdit(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~TLGBEdit() override;

  const LgbStudy& Study() const { return study_; }
  bool Running() const { return thread_ != nullptr; }
  // Waits (processing events) until a run has ended; false after `ms` milliseconds.
  bool WaitForRun(int ms);

 signals:
  void RunFinished();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void FormShow();
  void ResetToReference();
  void ShowResults();
  void Redraw();
  void ShowMode();
  void ListLgbs();
  void SetInert(bool inert);
  void ShowStatus(const QString& text, const char* colour);

  void EdangChanged(double value);
  void EdlenChanged(double value);
  void EdsliChanged(double value);
  void EdbfimaxChanged(double value);
  void ClampField(double value);
  void butsabClick();
  void butshoClick();
  void butrunClick();
  void RunEnded(LgbRunEnd end);
  void butcreClick();
  void butdelClick();
  void butovrClick();
  void ComboLGBChange(int index);
  void buttxtClick();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  LgbStudy study_;
  LgbStudy running_;  // the worker's copy during a run
  PowellControl control_;
  std::atomic<long> evaluations_{0};
  QThread* thread_ = nullptr;
  int view_ = 1;
  std::string name_ = "LGB";
  std::string selected_;  // the LGB chosen in the list, empty when none

  NumericEdit* edang_ = nullptr;
  NumericEdit* edlen_ = nullptr;
  NumericEdit* edsli_ = nullptr;
  NumericEdit* edbetmin_ = nullptr;
  NumericEdit* edbfimax_ = nullptr;
  QCheckBox* chkbetmin_ = nullptr;
  QCheckBox* chkbfimax_ = nullptr;
  QPushButton* butsab_ = nullptr;
  QPushButton* butsho_ = nullptr;
  QPushButton* butrun_ = nullptr;
  QPushButton* butcre_ = nullptr;
  QPushButton* butdel_ = nullptr;
  QPushButton* butovr_ = nullptr;
  QPushButton* buttxt_ = nullptr;
  QPushButton* butex_ = nullptr;
  QLineEdit* ednam_ = nullptr;
  QComboBox* comboLgb_ = nullptr;
  QLabel* labopstat_ = nullptr;
  QLabel* labprogress_ = nullptr;
  std::array<QLabel*, 6> rowLabels_{};
  std::array<NumericLabel*, 6> hom_{};
  std::array<NumericLabel*, 6> res_{};
  TFigure* figure_ = nullptr;
};

}  // namespace zan
