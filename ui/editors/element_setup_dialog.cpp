/*
 * Shows one element or variable in a grid and writes the edited text back to the lattice model.
 * The four Edit methods go through Show, which records a target and an index; later steps look the
 * object up again from that pair rather than keeping a pointer. Done and Apply both run Apply,
 * which closes the open cell editor, stores name and values, refreshes the window and emits the
 * signal that fits the target. The target also decides whether renaming is possible and which
 * setup mode the cells are applied in.
 */
#include "ui/editors/element_setup_dialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/editing/element_setup.h"
#include "core/editing/element_setup_apply.h"
#include "core/text/format.h"
#include "core/editing/variable_edit.h"
#include "optics/maps/element_expressions.h"
#include "ui/editors/editor_grid.h"
#include "ui/editors/lattice_editor.h"
#include "ui/common/window_placement.h"
#include "ui/common/qt_text.h"
#include "ui/editors/upper_case.h"

namespace zan {
namespace {

constexpr int kLabelColumn = 0;
constexpr int kUnitColumn = 1;
constexpr int kValueColumn = 2;

// Leaving out the editable and selectable flags makes the label and unit cells read-only, so
// typing can only change the value column.
void SetFixedCell(EditorGrid* grid, int row, int column, std::string_view text) {
  QTableWidgetItem* cell = grid->SetCellText(row, column, ToQt(text));
  cell->setFlags(Qt::ItemIsEnabled);
}

}  // namespace

TEditElemSet::TEditElemSet(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes) {
  setObjectName(QStringLiteral("TEditElemSet"));
  setWindowTitle(QStringLiteral("Element Setup"));
  auto* layout = new QGridLayout(this);

  type_ = new QLabel(this);
  type_->setObjectName(QStringLiteral("LabType"));
  layout->addWidget(type_, 0, 0);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("EditName"));
  name_->setMaxLength(static_cast<int>(kMaxNameLength));
  TypeInUpperCase(name_);
  layout->addWidget(name_, 0, 1);

  grid_ = new EditorGrid(0, 3, this);
  grid_->setObjectName(QStringLiteral("GridParams"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Unit"), QStringLiteral("Value")});
  grid_->horizontalHeader()->setSectionResizeMode(kLabelColumn, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setSectionResizeMode(kValueColumn, QHeaderView::Stretch);
  grid_->verticalHeader()->hide();
  layout->addWidget(grid_, 1, 0, 1, 2);
  layout->setRowStretch(1, 1);

  done_ = new QPushButton(QStringLiteral("Done"), this);
  done_->setObjectName(QStringLiteral("ButDone"));
  apply_ = new QPushButton(QStringLiteral("Apply"), this);
  apply_->setObjectName(QStringLiteral("ButApply"));
  layout->addWidget(apply_, 2, 0);
  layout->addWidget(done_, 2, 1);
  connect(done_, &QPushButton::clicked, this, &TEditElemSet::DoneClick);
  connect(apply_, &QPushButton::clicked, this, &TEditElemSet::ApplyClick);
  resize(560, 420);
}

void TEditElemSet::EditElement(int definition) { Show(Target::kDefinition, definition); }
void TEditElemSet::EditVariable(int variable) { Show(Target::kVariable, variable); }
void TEditElemSet::EditLatticeElement(int latticeElement) { Show(Target::kLatticeElement, latticeElement); }
void TEditElemSet::EditLatticeVariable(int variable) { Show(Target::kLatticeVariable, variable); }

// The target and index must be set first, since WorkingCopyMode, CurrentElement and
// CurrentVariable all read them. An index outside its table resets the target to kNone and returns
// before the window is placed or raised.
void TEditElemSet::Show(Target target, int index) {
  target_ = target;
  index_ = index;
  const bool workingCopy = WorkingCopyMode();
  name_->setReadOnly(workingCopy);
  // Apply is enabled only for working copies. Done works in both modes and stores the values as
  // well.
  apply_->setEnabled(workingCopy);
  if (Element* element = CurrentElement()) {
    ShowElement(*element);
  } else if (Variable* variable = CurrentVariable()) {
    ShowVariable(*variable);
  } else {
    target_ = Target::kNone;
    return;
  }
  // Beside the lattice editor (at the left edge, 900 px wide), so that its lists stay in view.
  PlaceAtFirstOpening(*this, QPoint(kLatticeEditorWidth + 4 * kAssumedFrame, 0));
  show();
  raise();
}

// Returns null for a variable target, for kNone or for an index out of range, which lets callers
// use it to test what is being edited. The pointer goes into a vector and becomes invalid when
// that vector reallocates, so fetch it anew instead of storing it.
Element* TEditElemSet::CurrentElement() {
  std::vector<Element>* table = target_ == Target::kDefinition       ? &workspace_.lattice.definedElements
                                : target_ == Target::kLatticeElement ? &workspace_.lattice.latticeElements
                                                                     : nullptr;
  if (table == nullptr || index_ < 0 || index_ >= static_cast<int>(table->size())) return nullptr;
  return &(*table)[static_cast<std::size_t>(index_)];
}

Variable* TEditElemSet::CurrentVariable() {
  std::vector<Variable>& variables = workspace_.lattice.variables;
  // Both variable targets use the same table, as variables have no separate working copy. The
  // target only changes whether a rename is tried and what follows the change.
  const bool isVariable = target_ == Target::kVariable || target_ == Target::kLatticeVariable;
  if (!isVariable || index_ < 0 || index_ >= static_cast<int>(variables.size())) return nullptr;
  return &variables[static_cast<std::size_t>(index_)];
}

// The number and order of rows depend on the element's kind. Grid row i stands for entry i of
// ElementSetupRows, and ApplyElement relies on that order when it passes the value column back as
// a plain list.
void TEditElemSet::ShowElement(const Element& element) {
  type_->setText(ToQt(Kind(element.kind).name));
  name_->setText(ToQt(element.name));
  const std::vector<SetupRow> rows = ElementSetupRows(element.kind);
  grid_->clearContents();
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    SetFixedCell(grid_, row, kLabelColumn, rows[i].label);
    SetFixedCell(grid_, row, kUnitColumn, rows[i].unit);
    grid_->SetCellText(row, kValueColumn, ToQt(SetupRowText(element, rows[i])));
  }
  grid_->setCurrentCell(0, kValueColumn);
}

void TEditElemSet::ShowVariable(const Variable& variable) {
  type_->setText(ToQt(kVariableTypeLabel));
  name_->setText(ToQt(variable.name));
  grid_->clearContents();
  grid_->setRowCount(1);
  SetFixedCell(grid_, 0, kLabelColumn, kVariableRowLabel);
  SetFixedCell(grid_, 0, kUnitColumn, "");
  // An expression takes precedence over the number, so that pressing Done on an untouched variable
  // stores the expression again and not just its current result.
  const std::string text = variable.expression.empty() ? FormatGeneral(variable.value, 15) : variable.expression;
  grid_->SetCellText(0, kValueColumn, ToQt(text));
  grid_->setCurrentCell(0, kValueColumn);
}

void TEditElemSet::ShowError(const std::string& text) {
  boxes_.Beep();
  boxes_.Error(this, ToQt(text));
}

void TEditElemSet::DoneClick() {
  // A refused name or value keeps the window open, so the input can be corrected.
  if (Apply()) close();
}

void TEditElemSet::ApplyClick() { Apply(); }

// The open cell editor must be committed first, or the cell would still hold its old text when it
// is read. With no current object there is nothing to refuse, so the result is true and Done
// simply closes.
bool TEditElemSet::Apply() {
  grid_->CommitEdit();
  if (CurrentElement() != nullptr) return ApplyElement();
  if (CurrentVariable() != nullptr) return ApplyVariable();
  return true;
}

bool TEditElemSet::ApplyElement() {
  // Only definitions can be renamed here. A refused name does not stop the values below from being
  // applied; it only makes the result false.
  bool accepted = target_ != Target::kDefinition || RenameDefinition(*CurrentElement());
  Element& element = *CurrentElement();

  std::vector<std::string> cells;
  for (int row = 0; row < grid_->rowCount(); ++row) cells.push_back(ToStd(grid_->CellText(row, kValueColumn)));
  ExpressionEvaluator evaluator(workspace_.lattice.variables);
  const SetupMode mode = WorkingCopyMode() ? SetupMode::kWorkingCopy : SetupMode::kEditor;
  const SetupApplied applied = ApplySetupCells(element, cells, mode, evaluator);
  for (const std::string& error : applied.errors) ShowError(error);
  // Without errors the whole window is redrawn from the stored element. With errors only the rows
  // listed in putBack are reset, so that the other cells keep what was typed, including the text
  // that caused the error.
  if (applied.errors.empty()) {
    ShowElement(element);
  } else {
    const std::vector<SetupRow> rows = ElementSetupRows(element.kind);
    for (std::size_t row : applied.putBack) {
      grid_->SetCellText(static_cast<int>(row), kValueColumn, ToQt(SetupRowText(element, rows[row])));
    }
  }
  // Cells that were put back cause a warning but do not count as a refusal, so Done can still
  // close the window.
  if (!applied.putBack.empty()) boxes_.Warning(this, QString::fromLatin1(kExpressionsOnlyInEditor));
  accepted = accepted && applied.errors.empty();

  // The signal is sent even when something was refused, because a rename may already have gone
  // through by then.
  if (target_ == Target::kDefinition) {
    emit DefinitionsChanged();
  } else {
    emit LatticeElementChanged(index_);
  }
  return accepted;
}

// An unchanged name returns at once. The check runs before the question, so the user is not asked
// to confirm a name that would be refused. Answering no restores the old name and still returns
// true, since the user chose to keep it; only a failed check returns false.
bool TEditElemSet::RenameDefinition(const Element& element) {
  const std::string newName = ToStd(name_->text());
  if (newName == element.name) return true;
  LatticeModel& model = workspace_.lattice;
  const EditStatus status = CheckElementRename(model, index_, newName);
  if (!status.ok) {
    ShowError(status.message);
    name_->setText(ToQt(element.name));
    return false;
  }
  const std::vector<std::string> users = SegmentsUsingElement(model, element.name);
  if (!users.empty()) {
    boxes_.Beep();
    if (!boxes_.AskYesNo(this, ToQt(ElementRenameQuestion(users)))) {
      name_->setText(ToQt(element.name));
      return true;
    }
  }
  RenameElement(model, index_, newName);
  // Reads the name back from the model, so the field shows what was actually stored.
  name_->setText(ToQt(model.definedElements[static_cast<std::size_t>(index_)].name));
  return true;
}

bool TEditElemSet::ApplyVariable() {
  // As with elements, a refused name does not prevent the expression from being stored. Either
  // refusal makes the result false.
  bool accepted = target_ != Target::kVariable || RenameVariableTo(*CurrentVariable());
  const EditStatus status =
      SetVariableExpression(workspace_.lattice, index_, ToStd(grid_->CellText(0, kValueColumn)));
  if (!status.ok) {
    ShowError(status.message);
    accepted = false;
  }
  if (target_ == Target::kVariable) {
    emit DefinitionsChanged();
  } else {
    // The working copies follow the variable at once; the definitions keep their numbers
    // until their expressions are evaluated again.
    EvaluateAllElementExpressions(workspace_.lattice, &workspace_.diag);
    // Listeners are told after the evaluation, so a recomputation started by this signal finds the
    // lattice elements already updated.
    emit LatticeVariableChanged(index_);
  }
  return accepted;
}

// Follows the same steps as RenameDefinition, with the users found by the variable's index instead
// of its name. Declining the question again counts as accepted and restores the old name.
bool TEditElemSet::RenameVariableTo(const Variable& variable) {
  const std::string newName = ToStd(name_->text());
  if (newName == variable.name) return true;
  LatticeModel& model = workspace_.lattice;
  const EditStatus status = CheckVariableRename(model, index_, newName);
  if (!status.ok) {
    ShowError(status.message);
    name_->setText(ToQt(variable.name));
    return false;
  }
  const std::vector<std::string> users = VariableUsers(model, index_);
  if (!users.empty() && !boxes_.AskYesNo(this, ToQt(VariableRenameQuestion(users)))) {
    name_->setText(ToQt(variable.name));
    return true;
  }
  RenameVariable(model, index_, newName);
  name_->setText(ToQt(model.variables[static_cast<std::size_t>(index_)].name));
  return true;
}

}  // namespace zan
