/*
 * Runs the dialog first and opens the file once a name is chosen, so a cancelled dialog ends
 * quietly while a file that will not open is reported.
 */
#include "ui/common/strength_file_dialog.h"

#include <QFile>
#include <QTextStream>

#include "optics/view/strength_import.h"
#include "ui/common/qt_text.h"

namespace zan {

std::optional<std::vector<std::string>> AskStrengthFileLines(QWidget* parent, FileDialogs& dialogs,
                                                             MessageBoxes& boxes, const LatticeModel& model,
                                                             const QString& title) {
  FileDialogRequest request;
  request.title = title;
  request.directory = ToQt(StrengthImportDirectory(model));
  const std::optional<QString> name = dialogs.OpenFileName(parent, request);
  if (!name) return std::nullopt;
  QFile file(*name);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    boxes.Error(parent, QStringLiteral("could not read ") + *name);
    return std::nullopt;
  }
  // An empty file gives an empty list, which callers can tell from the nothing of a cancelled
  // dialog or a failed opening.
  std::vector<std::string> lines;
  QTextStream in(&file);
  while (!in.atEnd()) lines.push_back(ToStd(in.readLine()));
  return lines;
}

}  // namespace zan
