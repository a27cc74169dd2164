// TEditElemSet ("Element Setup"): one element or variable in a grid of label, unit and value.
// Editor mode works on the definitions (EditElement, EditVariable): "Done" renames if the name
// changed, stores the values and closes. Working-copy mode works on the lattice elements and
// the variables the optics window uses (EditLatticeElement, EditLatticeVariable): "Apply"
// stores the values and the optics window recomputes; names and element expressions can only
// be changed in editor mode.
#pragma once

#include <QWidget>

#include "core/workspace.h"
#include "ui/common/message_boxes.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zan {

class EditorGrid;

class TEditElemSet : public QWidget {
  Q_OBJECT

 public:
  TEditElemSet(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);

  // Editor mode, on a definition or a variable.
  void EditElement(int definition);
  void EditVariable(int variable);
  // Working-copy mode, on a lattice element or a variable.
  void EditLatticeElement(int latticeElement);
  void EditLatticeVariable(int variable);

  bool WorkingCopyMode() const { return target_ == Target::kLatticeElement || target_ == Target::kLatticeVariable; }

 signals:
  // Editor mode: definitions or variables changed; the lattice editor refreshes its lines.
  void DefinitionsChanged();
  // Working-copy mode: the lattice element was replaced (its expressions evaluated anew), or a
  // variable changed and every lattice element's expressions were evaluated anew; the optics
  // window recomputes.
  void LatticeElementChanged(int latticeElement);
  void LatticeVariableChanged(int variable);

 private:
  enum class Target { kNone, kDefinition, kVariable, kLatticeElement, kLatticeVariable };

  void Show(Target target, int index);
  void ShowElement(const Element& element);
  void ShowVariable(const Variable& variable);
  Element* CurrentElement();
  Variable* CurrentVariable();
  // Applies the dialog; true when nothing was refused.
  bool Apply();
  bool ApplyElement();
  bool ApplyVariable();
  // Editor mode: renames when the name field changed; false when the name was refused.
  bool RenameDefinition(const Element& element);
  bool RenameVariableTo(const Variable& variable);
  void ShowError(const std::string& text);
  void DoneClick();
  void ApplyClick();

  Workspace& workspace_;
  MessageBoxes& boxes_;
  Target target_ = Target::kNone;
  int index_ = -1;
  QLabel* type_ = nullptr;
  QLineEdit* name_ = nullptr;
  EditorGrid* grid_ = nullptr;
  QPushButton* done_ = nullptr;
  QPushButton* apply_ = nullptr;
};

}  // namespace zan
