/*
 * Turns a request into a modal file dialog and gives back the one chosen name, or nothing on
 * cancel; opening and saving share the same steps and differ in the accept mode.
 */
#include "ui/common/file_dialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace zan {
namespace {

std::optional<QString> RunDialog(QWidget* parent, const FileDialogRequest& request,
                                 QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent, request.title, request.directory);
  dialog.setAcceptMode(mode);
  // Opening insists on a file that exists, while saving must also accept a new name.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilters(QtNameFilters(request.filter));
  dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front();
}

}  // namespace

std::optional<QString> QtFileDialogs::OpenFileName(QWidget* parent, const FileDialogRequest& request) {
  return RunDialog(parent, request, QFileDialog::AcceptOpen);
}

std::optional<QString> QtFileDialogs::SaveFileName(QWidget* parent, const FileDialogRequest& request) {
  return RunDialog(parent, request, QFileDialog::AcceptSave);
}

QStringList QtNameFilters(const QString& pairs) {
  const QStringList parts = pairs.split(QLatin1Char('|'));
  QStringList filters;
  // "A (*.a)|*.a|B (*.b)|*.b" splits into four parts, of which 0 and 2 are kept. A last
  // description without its pattern is dropped, since i + 1 must still be a valid index.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
  return filters;
}

}  // namespace zan
