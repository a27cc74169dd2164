/*
 * Creates the buttons, progress bar and message line as children of the caller's window, stacks
 * them in its column and hands back plain pointers to them. No signal is connected here, so the
 * window wires each button itself; Qt deletes the widgets together with the owner.
 */
#include "ui/studies/study_controls.h"

#include <QGridLayout>

namespace zan {
namespace {

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

StudyControls AddStudyControls(QWidget* owner, QVBoxLayout* column, const char* actionName, const char* actionCaption) {
  StudyControls c;
  auto* buttons = new QGridLayout;
  c.run = Button(owner, "butrun", "Run");
  c.stop = Button(owner, "butbreak", "Break");
  c.stop->setEnabled(false);
  c.open = Button(owner, "butopen", "Open result directory...");
  c.action = Button(owner, actionName, actionCaption);
  c.exit = Button(owner, "butex", "Exit");
  buttons->addWidget(c.run, 0, 0);
  buttons->addWidget(c.stop, 0, 1);
  // Run and Break share row 0; from here on a button spans both columns.
  buttons->addWidget(c.open, 1, 0, 1, 2);
  buttons->addWidget(c.action, 2, 0, 1, 2);
  buttons->addWidget(c.exit, 3, 0, 1, 2);
  column->addLayout(buttons);
  c.progress = new QProgressBar(owner);
  c.progress->setObjectName(QStringLiteral("progress"));
  c.progress->setValue(0);
  column->addWidget(c.progress);
  c.message = new QLabel(owner);
  c.message->setObjectName(QStringLiteral("labmsg"));
  // A long message wraps onto more lines instead of widening the window.
  c.message->setWordWrap(true);
  column->addWidget(c.message);
  return c;
}

}  // namespace zan
