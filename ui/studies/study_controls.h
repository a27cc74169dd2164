// The column of controls both study windows share under their fields: Run and Break, opening
// a result directory made elsewhere, the window's own action on a chosen result (open a seed,
// apply a point), Exit, the progress bar and a message line.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zan {

struct StudyControls {
  QPushButton* run = nullptr;     // "butrun"
  QPushButton* stop = nullptr;    // "butbreak", disabled until a run starts
  QPushButton* open = nullptr;    // "butopen"
  QPushButton* action = nullptr;  // named by the window
  QPushButton* exit = nullptr;    // "butex"
  QProgressBar* progress = nullptr;  // "progress"
  QLabel* message = nullptr;         // "labmsg"
};

// Adds the controls to `column` with `owner` as their parent.
StudyControls AddStudyControls(QWidget* owner, QVBoxLayout* column, const char* actionName, const char* actionCaption);

}  // namespace zan
