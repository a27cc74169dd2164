// The core's questions ("Save changes ?") answered by a Yes/No/Cancel message box.
#pragma once

#include "core/model/confirm.h"

class QWidget;

namespace zan {

class QtConfirm : public Confirm {
 public:
  explicit QtConfirm(QWidget* parent = nullptr) : parent_(parent) {}
  Answer AskYesNoCancel(std::string_view question) override;

 private:
  QWidget* parent_;
};

}  // namespace zan
