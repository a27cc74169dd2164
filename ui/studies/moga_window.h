// TMoga ("Nonlinear optimisation"): NSGA-II on the strengths of sextupole and octupole
// families with tracked objectives, as `zan moga` runs it. The fields are the command's options
// (families, bounds, correction families and their target, objectives, population,
// generations, seed, turns) and go through the command's own checks; the dynamic-aperture grid
// and the Touschek beam come from the settings of their windows. "Run" evaluates on this
// machine's threads on a worker; the front is redrawn after every generation and "Break" stops
// within one evaluation. "Open result directory..." shows a directory written by `zan moga`.
// A point of the front chosen in its table is applied to the lattice's working copies (the
// optics window follows); Exit asks "Save changes ?" as the other tool windows do.
#pragma once

#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/confirm.h"
#include "core/workspace.h"
#include "studies/moga/nsga2_run.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_boxes.h"
#include "ui/studies/study_controls.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace zan {

class ChartView;

class TMoga : public QWidget {
  Q_OBJECT

 public:
  TMoga(Workspace& workspace, MessageBoxes& boxes, FileDialogs& dialogs, Confirm& confirm, QWidget* parent = nullptr);
  ~TMoga() override;

  // Proposes the lattice's sextupole families and shows the window.
  void Open();
  // "Run" on a worker thread; false, after a message, when the fields describe no problem.
  bool Run();
  void Break();
  bool Running() const { return running_; }
  bool OpenResultDirectory(const std::filesystem::path& dir);
  // The front's row `row` into the lattice's working copies; false after a message.
  bool ApplyFrontPoint(int row);
  // Exit: "Save changes ?" when strengths changed; false (window stays) on Cancel.
  bool Exit();

  // The evaluations so far (records as evaluations.jsonl holds them) and the rows of the front.
  const std::vector<nlohmann::ordered_json>& Evaluations() const { return evaluations_; }
  const std::vector<nlohmann::ordered_json>& Front() const { return front_; }
  const std::vector<std::string>& ObjectiveNames() const { return objectives_; }
  int GenerationsDone() const { return generationsDone_; }
  // Called on the worker thread after each evaluation with the number done in the run: lets a
  // caller act at a known point (tests press Break there).
  void SetEvaluationHook(std::function<void(int evaluations)> hook) { evaluationHook_ = std::move(hook); }

 signals:
  void RunFinished();
  // Strengths of the lattice's working copies changed (a point applied, or reverted on Exit).
  void StrengthsApplied();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  // The command line of `zan moga` that the fields describe (without --out and run options).
  std::vector<std::string> StudyWords() const;
  void EvaluationArrived(nlohmann::ordered_json record);
  void GenerationArrived(int generation, std::vector<std::vector<double>> frontVariables,
                         std::vector<double> hypervolume);
  void FinishRun(bool complete);
  void ShowFront();
  void ChooseResultDirectory();
  void SetRunning(bool running);
  void StopWorker();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  FileDialogs& dialogs_;
  Confirm& confirm_;
  std::vector<std::string> objectives_;           // names, in order
  std::vector<bool> maximised_;
  std::vector<std::string> families_;              // varied, in order
  std::vector<nlohmann::ordered_json> evaluations_;
  std::vector<nlohmann::ordered_json> front_;
  std::vector<double> hypervolume_;                // of a directory's front.json
  int generationsDone_ = 0;
  std::function<void(int)> evaluationHook_;
  std::jthread worker_;
  std::atomic<bool> stop_{false};
  bool running_ = false;

  QLineEdit* vary_ = nullptr;
  QLineEdit* bounds_ = nullptr;
  QLineEdit* chroma_ = nullptr;
  QLineEdit* target_ = nullptr;
  std::vector<QCheckBox*> objectiveBoxes_;
  QLineEdit* population_ = nullptr;
  QLineEdit* generations_ = nullptr;
  QLineEdit* seed_ = nullptr;
  QLineEdit* turns_ = nullptr;
  StudyControls controls_;  // Run, Break, Open, the action, Exit, progress, message
  QComboBox* pair_ = nullptr;
  ChartView* frontChart_ = nullptr;
  ChartView* hypervolumeChart_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace zan
