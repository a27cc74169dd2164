/*
 * Shows a question in a modal box and maps the pressed button to an Answer; whatever is neither
 * Yes nor No counts as cancel.
 */
#include "ui/common/confirm_box.h"

#include <QMessageBox>

#include "ui/common/qt_text.h"

namespace zan {

Answer QtConfirm::AskYesNoCancel(std::string_view question) {
  const QMessageBox::StandardButton answer =
      QMessageBox::question(parent_, QStringLiteral("ZAN"), ToQt(question),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::Yes) return Answer::kYes;
  if (answer == QMessageBox::No) return Answer::kNo;
  return Answer::kCancel;
}

}  // namespace zan
