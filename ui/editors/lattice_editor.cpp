/*
 * Presents the lattice as two clickable lists plus a few global fields, and leaves the editing of
 * single entries to whoever receives its signals. Each list line carries its role and its index in
 * the model table, which the click handlers turn into a request. Energy and default apertures are
 * written to the model as soon as their fields commit, whereas the title is taken over only by
 * ExitClick. The lists hold text built from the model and do not follow it by themselves, so
 * FillLists has to run after a change that should be visible.
 */
#include "ui/editors/lattice_editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include "core/editing/editor_lists.h"
#include "core/text/format.h"
#include "core/editing/lattice_edit.h"
#include "ui/common/numeric_edit.h"
#include "ui/common/qt_text.h"
#include "ui/common/text_contrast.h"
#include "ui/common/window_placement.h"

namespace zan {
namespace {

// What a line of the element list stands for.
enum LineRole { kNewEntry, kElementLine, kVariableLine };
// Two data slots on each list item: the LineRole, and the index in the model table that the role
// refers to.
constexpr int kRoleData = Qt::UserRole;
constexpr int kIndexData = Qt::UserRole + 1;

QListWidgetItem* AddLine(QListWidget* list, const std::string& text, int role, int index) {
  // Passing the list to the constructor appends the item and makes the list its owner, so clearing
  // the list deletes it.
  auto* item = new QListWidgetItem(ToQt(text), list);
  item->setData(kRoleData, role);
  item->setData(kIndexData, index);
  return item;
}

QColor KindColour(int kind) { return QColor::fromRgb(Kind(kind).rgb); }

QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

}  // namespace

TFormEdit::TFormEdit(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes) {
  setObjectName(QStringLiteral("TFormEdit"));
  setWindowTitle(QStringLiteral("Editor"));
  BuildControls();
}

// Creates the widgets and connects them, but loads no values; OpenLatticeEditor does that on each
// opening.
void TFormEdit::BuildControls() {
  auto* grid = new QGridLayout(this);
  const QFont fixed(QStringLiteral("Monospace"));

  elements_ = new QListWidget(this);
  elements_->setObjectName(QStringLiteral("ElemList"));
  elements_->setFont(fixed);
  segments_ = new QListWidget(this);
  segments_->setObjectName(QStringLiteral("SegList"));
  segments_->setFont(fixed);
  grid->addWidget(elements_, 0, 0, 1, 2);
  grid->addWidget(segments_, 0, 2, 1, 2);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(2, 1);
  connect(elements_, &QListWidget::itemClicked, this, &TFormEdit::ElementLineClicked);
  connect(segments_, &QListWidget::itemClicked, this, &TFormEdit::SegmentLineClicked);

  auto* fields = new QHBoxLayout;
  fields->addWidget(new QLabel(QStringLiteral("Beam energy"), this));
  energy_ = new NumericEdit(boxes_, [](double x) { return FormatFixed(x, 8, 4); }, this);
  energy_->setObjectName(QStringLiteral("EditEnergy"));
  fields->addWidget(energy_);
  fields->addWidget(new QLabel(QStringLiteral("GeV"), this));
  auto* setApertures = MakeButton(this, "ButSetApertures", "Set all apertures to  (x/y in mm): ");
  fields->addWidget(setApertures);
  auto aperture = [](double x) { return FormatFixed(x, 5, 1); };
  fields->addWidget(new QLabel(QStringLiteral("  Ax"), this));
  apertureX_ = new NumericEdit(boxes_, aperture, this);
  apertureX_->setObjectName(QStringLiteral("EditAx"));
  fields->addWidget(apertureX_);
  fields->addWidget(new QLabel(QStringLiteral("  Ay"), this));
  apertureY_ = new NumericEdit(boxes_, aperture, this);
  apertureY_->setObjectName(QStringLiteral("EditAy"));
  fields->addWidget(apertureY_);
  grid->addLayout(fields, 1, 0, 1, 4);

  // The lambdas capture the object behind this reference, not the local name, so they stay valid
  // after the function returns for as long as the workspace exists.
  GlobType& glob = workspace_.lattice.glob;
  connect(energy_, &NumericEdit::Committed, this, [&glob](double value) { glob.energy = value; });
  connect(apertureX_, &NumericEdit::Committed, this, [&glob](double value) { glob.defaultApertureX = value; });
  connect(apertureY_, &NumericEdit::Committed, this, [&glob](double value) { glob.defaultApertureY = value; });
  connect(setApertures, &QPushButton::clicked, this, &TFormEdit::SetAllAperturesClick);

  comment_ = new QPlainTextEdit(this);
  comment_->setObjectName(QStringLiteral("MemoComment"));
  comment_->setMaximumHeight(80);
  grid->addWidget(comment_, 2, 0, 1, 4);

  auto* invert = MakeButton(this, "ButInvertDipoles", "Invert all dipole polarities");
  auto* exit = MakeButton(this, "ButExit", "Exit");
  grid->addWidget(invert, 3, 0);
  grid->addWidget(exit, 3, 3);
  connect(invert, &QPushButton::clicked, this, &TFormEdit::InvertPolaritiesClick);
  connect(exit, &QPushButton::clicked, this, &TFormEdit::ExitClick);
  resize(kLatticeEditorWidth, 600);
}

// Reloads everything from the model, which also replaces any comment text that ExitClick has not
// taken over.
void TFormEdit::OpenLatticeEditor() {
  FillLists();
  const GlobType& glob = workspace_.lattice.glob;
  energy_->SetValue(glob.energy);
  apertureX_->SetValue(glob.defaultApertureX);
  apertureY_->SetValue(glob.defaultApertureY);
  comment_->setPlainText(ToQt(glob.title));
  PlaceAtFirstOpening(*this, QPoint(0, 0));
  show();
  raise();
}

void TFormEdit::FillLists() {
  const LatticeModel& model = workspace_.lattice;
  // Clearing the lists resets their scroll bars. The positions are saved here and restored only
  // after refilling, because a scroll bar limits its value to the range its content gives it.
  const int elementScroll = elements_->verticalScrollBar()->value();
  const int segmentScroll = segments_->verticalScrollBar()->value();

  elements_->clear();
  AddLine(elements_, kNewEntryLine, kNewEntry, -1);
  for (std::size_t i = 0; i < model.definedElements.size(); ++i) {
    const Element& element = model.definedElements[i];
    // The kind's colour, as dark as it must be to read on the list.
    AddLine(elements_, ElementListLine(element), kElementLine, static_cast<int>(i))
        ->setForeground(ReadableTextColour(KindColour(element.kind), elements_->palette().color(QPalette::Base)));
  }
  // Variable indices start again at 0 below the definitions, so the row alone does not identify a
  // line. With three definitions, row 0 is the new entry, rows 1 to 3 are definitions 0 to 2, and
  // row 4 is variable 0.
  for (std::size_t i = 0; i < model.variables.size(); ++i) {
    AddLine(elements_, VariableListLine(model.variables[i]), kVariableLine, static_cast<int>(i));
  }

  segments_->clear();
  // The -1 stored here reaches SegmentRequested unchanged and stands for a new segment. Segment
  // lines reuse kElementLine, but SegmentLineClicked reads only the index.
  AddLine(segments_, kNewEntryLine, kNewEntry, -1);
  for (std::size_t i = 0; i < model.segments.size(); ++i) {
    AddLine(segments_, SegmentListLine(model.segments[i]), kElementLine, static_cast<int>(i));
  }
  elements_->verticalScrollBar()->setValue(elementScroll);
  segments_->verticalScrollBar()->setValue(segmentScroll);
}

void TFormEdit::ElementLineClicked(QListWidgetItem* item) {
  // Role and index are both read before a signal is emitted. A receiver may call FillLists, which
  // deletes this item, so it must not be touched afterwards.
  const int index = item->data(kIndexData).toInt();
  switch (item->data(kRoleData).toInt()) {
    case kNewEntry: emit NewElementRequested(); break;
    case kElementLine: emit ElementRequested(index); break;
    case kVariableLine: emit VariableRequested(index); break;
    default: break;
  }
}

void TFormEdit::SegmentLineClicked(QListWidgetItem* item) { emit SegmentRequested(item->data(kIndexData).toInt()); }

// The two aperture values need not be passed along, since their Committed handlers have already
// put them in the lattice's global data.
void TFormEdit::SetAllAperturesClick() { SetAllApertures(workspace_.lattice); }

void TFormEdit::InvertPolaritiesClick() {
  InvertDipolePolarities(workspace_.lattice);
  FillLists();
}

void TFormEdit::ExitClick() {
  // The title must be stored before Exited goes out, so that receivers read the new one.
  workspace_.lattice.glob.title = TitleFromComment(ToStd(comment_->toPlainText()));
  emit Exited();
  close();
}

}  // namespace zan
