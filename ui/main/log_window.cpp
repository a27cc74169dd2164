/*
 * Appends each line to the text box, shows the box and scrolls to the end.
 */
#include "ui/main/log_window.h"

#include <QPlainTextEdit>

namespace zan {

void LogWindowSink::AddLine(const std::string& line) {
  memo_->appendPlainText(QString::fromStdString(line));
  memo_->setVisible(true);
  memo_->moveCursor(QTextCursor::End);
  memo_->ensureCursorVisible();
}

void LogWindowSink::Clear() { memo_->clear(); }

}  // namespace zan
