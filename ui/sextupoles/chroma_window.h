// TChroma ("Chroma"): the sextupole design window. One TCSex line per sextupole family,
// octupole and decapole, one TCHam line per design term, the penalty, the optimiser (run on a
// worker thread, "Break" stops it), the two-family chromaticity correction, the octupole SVD
// correction, strength files, the S-matrix file and the companion vector window. Every change
// re-evaluates the terms and redraws the bars, the vectors and the tune-diagram footprint. The
// design itself is a SextupoleDesk; the window only shows it and asks.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/model/confirm.h"
#include "core/workspace.h"
#include "nonlinear/sextupole_desk.h"
#include "numerics/powell.h"
#include "optics/tune/tune_diagram.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_boxes.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zan {

class NumericEdit;
class TCHam;
class TCSex;
class TSVectorPlot;
struct OptimizerRun;

class TChroma : public QWidget {
  Q_OBJECT

 public:
  // `diagram` receives the working point and the footprint (may be null); `closeDiagram` is
  // called when the window is left.
  TChroma(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm,
          TuneDiagramInput* diagram, std::function<void()> closeDiagram, QWidget* parent = nullptr);
  ~TChroma() override;

  // Sets the design up on the current lattice and shows the window.
  void Open();
  const SextupoleDesk& Desk() const { return desk_; }
  bool Optimizing() const { return running_; }
  // The design's results as stored by the last Exit answered Yes.
  const std::optional<SextupoleResults>& Results() const { return results_; }
  TSVectorPlot* VectorPlot() const { return vectorPlot_; }
  // The outcome of the last optimiser run.
  const OptimizerResult& LastRun() const { return lastRun_; }
  // Called on the worker thread after every evaluation of a run, with its number: lets a
  // caller act at a known point of the run (tests press Break there).
  void SetEvaluationHook(std::function<void(long evaluation)> hook) { evaluationHook_ = std::move(hook); }
  // What "Break" does: the run in progress stops after its current evaluation.
  void Break();

 signals:
  void ResultsStored();
  void OptimizationFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void BuildMagnetLines();
  void BuildOctupolePanel();
  void ReadFields();

  void MagnetValueRequested(int line, double value);
  void MagnetLockToggled(int line, bool locked);
  void ChromaTicked(int family, bool on);
  void OctupoleTermsTicked();
  void StartClick();
  // A point of a running optimisation: the label green for a new best, red otherwise; the
  // lines and the footprint for a new best.
  void ShowProgress(double penalty, bool improved, const PenaltyResult& terms, const std::vector<double>& values,
                    const TuneFootprint& footprint);
  void FinishRun(const std::shared_ptr<OptimizerRun>& run);
  void SelectClick();
  void LoadClick();
  void SmatrixClick();
  void ExitClick();
  void Leave();

  // Shows the whole design: line values, term lines, penalty, vectors, footprint.
  void ShowAll();
  void ShowMagnetLines();
  void ShowTermLines(const PenaltyResult& result);
  void ShowPenalty(double value, std::uint32_t rgb);
  void ShowOctupolePanel();
  void ShowFootprint(const TuneFootprint& footprint);
  void SetRunning(bool running);

  Workspace& workspace_;
  MessageBoxes& boxes_;
  FileDialogs& dialogs_;
  Confirm& confirm_;
  TuneDiagramInput* diagram_;
  std::function<void()> closeDiagram_;
  SextupoleDesk desk_;
  std::optional<SextupoleResults> results_;
  std::vector<bool> clipped_;
  int selection_ = 0;
  bool running_ = false;  // from Start until the run's result is shown

  QWidget* header_ = nullptr;
  QWidget* termPanel_ = nullptr;
  QWidget* magnetPanel_ = nullptr;
  QVBoxLayout* magnetLayout_ = nullptr;
  QWidget* octupolePanel_ = nullptr;
  std::array<TCHam*, kChromTermCount> terms_{};
  std::vector<TCSex*> magnets_;
  std::vector<QCheckBox*> chromaBoxes_;
  std::vector<QCheckBox*> octupoleBoxes_;
  NumericEdit* fields_[12] = {};
  QLabel* penalty_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* select_ = nullptr;
  QPushButton* phase_ = nullptr;
  QPushButton* smatrix_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* exit_ = nullptr;
  std::array<QCheckBox*, 4> options_{};
  QLabel* condition_ = nullptr;
  QLabel* kept_ = nullptr;
  QPushButton* svd_ = nullptr;
  QPushButton* fewer_ = nullptr;
  QPushButton* more_ = nullptr;
  QCheckBox* automatic_ = nullptr;
  QPushButton* undo_ = nullptr;
  std::array<QLabel*, 3> path_{};
  TSVectorPlot* vectorPlot_ = nullptr;

  OptimizerResult lastRun_;
  PowellControl control_;
  std::function<void(long)> evaluationHook_;
  std::jthread worker_;  // last: joined before the members it uses are destroyed
};

}  // namespace zan
