// TEditElemCreate ("Create an Element"): a kind (one of the 17 element kinds, or "Variable")
// and a name; "Create!" appends the new definition or variable.
#pragma once

#include <QWidget>

#include "core/workspace.h"
#include "ui/common/message_boxes.h"

class QComboBox;
class QLineEdit;

namespace zan {

class TEditElemCreate : public QWidget {
  Q_OBJECT

 public:
  TEditElemCreate(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);

  // Shows the dialog with no kind chosen and an empty name.
  void Open();

 signals:
  void ElementCreated(int definition);
  void VariableCreated(int variable);

 private:
  void CreateClick();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  QComboBox* kind_ = nullptr;
  QLineEdit* name_ = nullptr;
};

}  // namespace zan
