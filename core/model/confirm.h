// Questions the core must ask the user ("Save changes ?") go through this interface:
// the GUI answers with a message box, the CLI and tests answer directly.
#pragma once

#include <string_view>

namespace zan {

enum class Answer { kYes, kNo, kCancel };

class Confirm {
 public:
  virtual ~Confirm() = default;
  virtual Answer AskYesNoCancel(std::string_view question) = 0;
};

// Always gives the same answer; for batch runs and tests.
class FixedAnswer : public Confirm {
 public:
  explicit FixedAnswer(Answer answer) : answer_(answer) {}
  Answer AskYesNoCancel(std::string_view) override {
    ++asked;
    return answer_;
  }
  int asked = 0;

 private:
  Answer answer_;
};

}  // namespace zan
