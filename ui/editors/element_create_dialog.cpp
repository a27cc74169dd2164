/*
 * Collects a kind and a name, has the lattice model append the matching definition or variable,
 * and announces the index of the new entry. The create button and the Return key in the name field
 * both lead to CreateClick. A refusal leaves the window open with a message, while success closes
 * it before the signal goes out.
 */
#include "ui/editors/element_create_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "core/editing/element_setup.h"
#include "core/editing/lattice_edit.h"
#include "ui/common/qt_text.h"
#include "ui/editors/upper_case.h"

namespace zan {
namespace {

// The combo box is filled in kKinds order, so its index doubles as the kind number, and the first
// index past the kinds means a variable.
constexpr int kVariableEntry = kKindCount;  // the entry after the 17 kinds

}  // namespace

TEditElemCreate::TEditElemCreate(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes) {
  setObjectName(QStringLiteral("TEditElemCreate"));
  setWindowTitle(QStringLiteral("Create an Element"));
  auto* form = new QFormLayout(this);

  kind_ = new QComboBox(this);
  kind_->setObjectName(QStringLiteral("ComboKind"));
  for (const KindInfo& kind : kKinds) kind_->addItem(ToQt(kind.name));
  kind_->addItem(ToQt(kVariableTypeLabel));
  kind_->setPlaceholderText(QStringLiteral("select type"));
  form->addRow(QStringLiteral("Type"), kind_);

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("EditName"));
  name_->setMaxLength(static_cast<int>(kMaxNameLength));
  TypeInUpperCase(name_);
  form->addRow(QStringLiteral("Name"), name_);

  auto* create = new QPushButton(QStringLiteral("Create!"), this);
  create->setObjectName(QStringLiteral("ButCreate"));
  form->addRow(create);
  connect(create, &QPushButton::clicked, this, &TEditElemCreate::CreateClick);
  connect(name_, &QLineEdit::returnPressed, this, &TEditElemCreate::CreateClick);
}

void TEditElemCreate::Open() {
  // Index -1 brings back the placeholder text, and CreateClick refuses it until a type is chosen.
  kind_->setCurrentIndex(-1);
  name_->clear();
  show();
  raise();
}

void TEditElemCreate::CreateClick() {
  const int kind = kind_->currentIndex();
  if (kind < 0) {
    boxes_.Error(this, QStringLiteral("Select the type of element!"));
    return;
  }
  LatticeModel& model = workspace_.lattice;
  const std::string name = ToStd(name_->text());
  const EditStatus status = kind == kVariableEntry ? AddVariable(model, name) : AddElement(model, name, kind);
  if (!status.ok) {
    // Only a name that fails ValidName is wiped. One refused for another reason stays in the field
    // to be corrected.
    if (!ValidName(name)) name_->clear();
    boxes_.Error(this, ToQt(status.message));
    return;
  }
  close();
  if (kind == kVariableEntry) {
    // The new entry is the last one in its table, so with five variables after the append the
    // signal carries 4.
    emit VariableCreated(static_cast<int>(model.variables.size()) - 1);
  } else {
    emit ElementCreated(static_cast<int>(model.definedElements.size()) - 1);
  }
}

}  // namespace zan
