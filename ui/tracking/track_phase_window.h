// Ttrackp, "Phase space tracking": one particle tracked from given start coordinates, its
// turns in the two phase planes, the spectra with identified lines, and the amplitude scan
// (ADTS) with its plot and table. Tracking runs on a worker thread that posts every turn back;
// "Break" sets the stop flag that the worker tests once per turn.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/workspace.h"
#include "tracking/spectrum/adts_scan.h"
#include "tracking/spectrum/phase_space.h"
#include "tracking/core/tracking_setup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QLineEdit;

namespace zan {

class MessageBoxes;
class NumericEdit;
class TFigure;

// Where the window sends its tunes for the shared tune diagram; unset parts are skipped.
struct TuneDiagramHook {
  std::function<void(double qx, double qy)> workingPoint;
  std::function<void(int series, double qx, double qy)> addPoint;  // series -1: a "run" particle
  std::function<void()> clearPoints;
};

class Ttrackp : public QWidget {
  Q_OBJECT

 public:
  Ttrackp(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);
  ~Ttrackp() override;

  // Connects the tune diagram; its working point becomes the ring tunes at once.
  void SetTuneDiagramHook(TuneDiagramHook hook);
  // The sextupole window's tune-shift coefficients, drawn beside the tracked ones after a scan.
  void SetAnalyticTuneShifts(std::optional<AdtsCoefficients> coefficients) { analytic_ = coefficients; }
  bool Busy() const { return worker_.joinable(); }
  const AdtsResult& Adts() const { return adts_; }

 protected:
  void closeEvent(class QCloseEvent* event) override;
  // The figures have their size only once shown: the frames are drawn then.
  void showEvent(class QShowEvent* event) override;

 private:
  void BuildControls();
  void ResetMomentum();
  void RedrawFrames();
  void Run(bool more);
  void TurnDone(int i, Vector5 particle);
  void RunFinished(TurnsRun run, int previousTotal);
  void ShowResults();
  void StartAdts();
  void AdtsFinished();
  void WriteAdtsText();
  void WriteAdtsPictures();
  void UpdateFft();
  void Exit();
  void JoinWorker();
  int Turns() const;

  Workspace& workspace_;
  MessageBoxes& boxes_;
  std::unique_ptr<TrackingSetup> setup_;
  PhaseSpaceRun run_;
  AdtsResult adts_;
  LineIdentification lines_;
  FftParameters fft_;
  TuneDiagramHook tuneDiagram_;
  std::thread worker_;
  std::atomic<bool> break_{false};
  double dpp_ = 0.0, trackPoint_ = 0.0, aperx_ = 30.0, apery_ = 30.0;
  int adtsMode_ = 0;
  std::optional<AdtsCoefficients> analytic_;
  bool analysed_ = false;

  QComboBox* comTurns_;
  NumericEdit *edixaper_, *ediyaper_, *edistartpos_, *edidpp_, *ediSteps_;
  NumericEdit *edixini_, *edipxini_, *ediyini_, *edipyini_;
  NumericEdit *editune_, *edipident_, *edidisplay_, *edirelf_;
  QCheckBox* cbxElaper_;
  QPushButton *butrun_, *butmore_, *butclear_, *butexit_, *butParam_, *butFFTclose_;
  QPushButton *butTush_, *butBreak_, *butexport_, *buttxt_, *tsplotbut_;
  QWidget* paramPanel_;
  QWidget* resultPanel_;
  QTableWidget* resgrid_;
  QLabel *counter_, *progress_;
  TFigure *figX_, *figY_, *specX_, *specY_;
};

}  // namespace zan
