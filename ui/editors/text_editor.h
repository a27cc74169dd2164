// TFormTxtEdt ("Text Editor"): the whole lattice as the text of its file, edited freely. "Test"
// reads the text in place of the current lattice and shows the reader's messages in the
// editor's own message box; "OK" takes the text over; "Cancel" goes back to the lattice as it
// was when the editor opened; "Print" prints the listing form the lattice editor left.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "ui/main/log_window.h"
#include "ui/common/message_boxes.h"

class QPlainTextEdit;
class QPushButton;

namespace zan {

class TFormTxtEdt : public QWidget {
  Q_OBJECT

 public:
  // `listing` is the listing form kept from the lattice editor's last "Exit".
  TFormTxtEdt(Workspace& workspace, MessageBoxes& boxes, const std::vector<std::string>& listing,
              QWidget* parent = nullptr);
  ~TFormTxtEdt() override;

  // OpenTextEditor: lattice messages go to the editor's message box; the edit area shows the
  // lattice in its own file format, which becomes the restore point; "OK" is enabled.
  void OpenTextEditor();

 signals:
  // A "Test" passed: the lattice was replaced and expanded (on its last segment).
  void LatticeTested();
  // "OK" or "Cancel" closed the editor; the lattice may have been replaced.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string EditedText() const;
  void ReadText(const std::string& text);
  void TextEdited();
  void TestClick();
  void OkClick();
  void CancelClick();
  void PrintClick();
  void Finish();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  const std::vector<std::string>& listing_;
  QPlainTextEdit* text_ = nullptr;
  QPlainTextEdit* messages_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::unique_ptr<LogWindowSink> messageSink_;
  bool loading_ = false;
  bool open_ = false;
  // The restore point: the text as opened and the lattice it was made from.
  std::string restoreText_;
  std::optional<LatticeModel> restoreLattice_;
  bool latticeReplaced_ = false;  // a "Test" read the edited text
};

}  // namespace zan
