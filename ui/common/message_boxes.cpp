/*
 * Each call but the beep opens a modal Qt dialog and returns when the user has closed it.
 */
#include "ui/common/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace zan {

void QtMessageBoxes::Error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Error"), text);
}

void QtMessageBoxes::Warning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QStringLiteral("Warning"), text);
}

void QtMessageBoxes::Information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QStringLiteral("Information"), text);
}

bool QtMessageBoxes::AskYesNo(QWidget* parent, const QString& question) {
  // Only a pressed Yes gives true; dismissing the box counts as a refusal.
  return QMessageBox::question(parent, QStringLiteral("Confirm"), question, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtMessageBoxes::Beep() { QApplication::beep(); }

bool QtMessageBoxes::SetUpPrinter(QWidget* parent, QPrinter& printer) {
  // The dialog works on the caller's own printer object, so the accepted settings are in it when
  // this returns true.
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zan
