// FileDialogs for tests: records every request and answers from a queue (nothing = cancel).
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "ui/file_dialogs.h"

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
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace zan::test
