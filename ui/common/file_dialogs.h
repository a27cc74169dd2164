// File dialogs behind an interface: the windows ask FileDialogs for a name, the program answers
// with the platform's dialogs (QtFileDialogs), tests answer directly without a modal dialog.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace zan {

struct FileDialogRequest {
  QString title;          // empty: the platform's own title
  QString directory;      // initial directory
  QString fileName;       // pre-filled name, may be empty
  QString filter;         // pairs "description|pattern|description|pattern..."
  QString defaultSuffix;  // appended when the chosen name has none; without "."
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen file name, or nothing when the user cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const FileDialogRequest& request) = 0;
  virtual std::optional<QString> SaveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
};

// Modal QFileDialog for each request.
class QtFileDialogs : public FileDialogs {
 public:
  std::optional<QString> OpenFileName(QWidget* parent, const FileDialogRequest& request) override;
  std::optional<QString> SaveFileName(QWidget* parent, const FileDialogRequest& request) override;
};

// Qt's name filters ("A (*.a);;B (*.b)") from description|pattern pairs: each description
// already names its pattern, so the descriptions are kept and joined.
QStringList QtNameFilters(const QString& pairs);

}  // namespace zan
