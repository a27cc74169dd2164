// Message boxes, questions, the beep and the printer set-up behind an interface: the windows
// ask MessageBoxes, the program answers with the platform's dialogs (QtMessageBoxes), tests
// record what was shown and answer directly, so that no modal dialog blocks a test.
#pragma once

#include <QString>

class QPrinter;
class QWidget;

namespace zan {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void Error(QWidget* parent, const QString& text) = 0;
  virtual void Warning(QWidget* parent, const QString& text) = 0;
  virtual void Information(QWidget* parent, const QString& text) = 0;
  // A Yes/No confirmation; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& question) = 0;
  virtual void Beep() = 0;
  // The printer set-up dialog on `printer`; false when the user cancelled.
  virtual bool SetUpPrinter(QWidget* parent, QPrinter& printer) = 0;
};

// QMessageBox, QApplication::beep and QPrintDialog.
class QtMessageBoxes : public MessageBoxes {
 public:
  void Error(QWidget* parent, const QString& text) override;
  void Warning(QWidget* parent, const QString& text) override;
  void Information(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
  void Beep() override;
  bool SetUpPrinter(QWidget* parent, QPrinter& printer) override;
};

}  // namespace zan
