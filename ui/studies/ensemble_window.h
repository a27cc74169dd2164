// TEnsemble ("Error ensemble"): many seeds of random errors on the current lattice, each
// corrected and analysed the same way. The errors are the orbit window's misalignment fields
// (its seed field gives the first seed) and relative strength errors per class; the
// corrections the orbit's SVD and, optionally, tunes and chromaticity back to the design with
// two families each; the analyses the optics, the dynamic aperture and the tracked Touschek
// lifetime with the settings of their windows. "Run" computes the seeds on this machine's
// threads on a worker (progress, "Break" stops within one seed); "Open result directory..."
// shows a directory written by `zan ensemble`. The four charts are those of the command's
// pictures; a seed chosen in the table becomes the lattice of the other windows.
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "cli/jobs/ensemble_directory.h"
#include "core/model/confirm.h"
#include "core/workspace.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_boxes.h"
#include "ui/studies/study_controls.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace zan {

class ChartView;
class MisalignmentFields;
class NumericEdit;

class TEnsemble : public QWidget {
  Q_OBJECT

 public:
  TEnsemble(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm,
            QWidget* parent = nullptr);
  ~TEnsemble() override;

  // Takes the analysis settings of the dynamic-aperture window and shows the window.
  void Open();
  // "Run": the seeds on a worker thread; ignored while one runs. False when the fields do not
  // describe a study on this lattice (a message says why).
  bool Run();
  void Break();
  bool Running() const { return running_; }
  // Shows the result directory `dir`; false after a message when it cannot be read.
  bool OpenResultDirectory(const std::filesystem::path& dir);
  // The seed of table row `row` as the lattice of the other windows, after the current
  // lattice's changes are committed or reverted ("Save changes ?"); false when cancelled or
  // when the seed's lattice cannot be made.
  bool OpenSeedAsLattice(int row);

  const cli::EnsembleDirectory& Results() const { return results_; }
  // Called on the worker thread after each seed's record arrives, with the number of seeds
  // done: lets a caller act at a known point of a run (tests press Break there).
  void SetSeedHook(std::function<void(int seedsDone)> hook) { seedHook_ = std::move(hook); }

 signals:
  void RunFinished();
  // The workspace's lattice was replaced by a seed's.
  void LatticeReplaced();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildErrorPanel();
  QWidget* BuildCorrectionPanel();
  QWidget* BuildAnalysisPanel();
  bool ReadDescription(EnsembleDescription& d);
  void SetRunning(bool running);
  void RecordArrived(int unit, const std::string& text);
  void FinishRun(bool complete, const std::string& failure);
  void ShowResults();
  void FillTable();
  void ChooseResultDirectory();
  void StopWorker();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  FileDialogs& dialogs_;
  Confirm& confirm_;
  cli::EnsembleDirectory results_;
  // The lattice the shown results belong to: the design of the last run; nothing for a
  // directory, whose lattice file is read when a seed is opened.
  std::optional<LatticeModel> design_;
  std::filesystem::path directory_;  // of the shown results, empty after a run
  std::function<void(int)> seedHook_;
  std::jthread worker_;
  std::atomic<bool> stop_{false};
  bool running_ = false;

  std::unique_ptr<MisalignmentFields> misalignment_;
  std::array<NumericEdit*, 3> strengthErrors_{};  // quadrupoles, bends, sextupoles
  QCheckBox* orbitCorrection_ = nullptr;
  NumericEdit* iterations_ = nullptr;
  QCheckBox* tunes_ = nullptr;
  QCheckBox* chroma_ = nullptr;
  std::array<QLineEdit*, 2> tuneFamilies_{}, chromaFamilies_{};
  QCheckBox* optics_ = nullptr;
  QCheckBox* aperture_ = nullptr;
  NumericEdit* turns_ = nullptr;
  QCheckBox* touschek_ = nullptr;
  NumericEdit* seeds_ = nullptr;
  StudyControls controls_;  // Run, Break, Open, the action, Exit, progress, message
  std::array<ChartView*, 4> charts_{};  // dynamic aperture, momentum acceptance, lifetime, beta beating
  QTableWidget* table_ = nullptr;
};

}  // namespace zan
