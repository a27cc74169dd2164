// FileDialogs for tests: records every request and answers from a queue (nothing = cancel).
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "ui/common/file_dialogs.h"

namespace zan::test {

class FakeFileDialogs : public FileDialogs {
 public:
  std::optional<QString> OpenFileName(QWidget*, const FileDialogRequest& request) override {
    return Answer(request);
  }
  std::optional<QString> SaveFileName(QWidget*, const FileDialogRequest& request) override {
    return Answer(request);
  }

  std::deque<std::optional<QString>> answers;
  std::vector<FileDialogRequest> requests;

 private:
  std::optional<QString> Answer(const FileDialogRequest& request) {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    // The name is taken out as a plain QString: copying the optional itself makes GCC warn
    // (falsely) of an uninitialised QString inside it.
    const bool cancelled = !answers.front().has_value();
    QString name = cancelled ? QString() : *answers.front();
    answers.pop_front();
    if (cancelled) return std::nullopt;
    return name;
  }
};

}  // namespace zan::test
