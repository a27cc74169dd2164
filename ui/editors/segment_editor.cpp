/*
 * Edits one segment as a flat sequence of cells laid out in rows, and writes it to the lattice
 * through UpdateSegment or CreateSegment. EditSegment loads the form and sets segment_, which the
 * buttons rely on later; -1 stands for a new segment. Until a button is pressed, changes live only
 * in the widgets. The click handlers commit the open cell, read the form and pass the resulting
 * status to Finish, which either reports the error and keeps the window open or announces the
 * change and closes it.
 */
#include "ui/editors/segment_editor.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/editing/segment_edit.h"
#include "ui/editors/editor_grid.h"
#include "ui/common/qt_text.h"
#include "ui/editors/upper_case.h"
#include "ui/common/text_contrast.h"

namespace zan {

// The segment editor's grid: the cells are one sequence in row order, and the keys move,
// open and remove cells in that sequence.
class SegmentGrid : public EditorGrid {
 public:
  explicit SegmentGrid(QWidget* parent) : EditorGrid(1, TEditSegSet::kColumns, parent) {
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->hide();
  }

  std::vector<QString> Cells() const {
    std::vector<QString> cells;
    for (int row = 0; row < rowCount(); ++row) {
      // Empty cells are kept, so that a position in the list equals row * columnCount() + column,
      // the numbering CursorCell uses.
      for (int column = 0; column < columnCount(); ++column) cells.push_back(CellText(row, column));
    }
    return cells;
  }

  // Fills the grid row by row; one empty row at least.
  void SetCells(const std::vector<QString>& cells) {
    clearContents();
    const int count = static_cast<int>(cells.size());
    // Rounds the row count up: with six columns, 7 cells give (7 + 5) / 6 = 2 rows, and 6 cells
    // give 11 / 6 = 1. No cells would give 0, which is raised to 1.
    setRowCount(std::max(1, (count + columnCount() - 1) / columnCount()));
    for (int i = 0; i < count; ++i) SetCellText(i / columnCount(), i % columnCount(), cells[static_cast<size_t>(i)]);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // While a cell editor is open, the keys belong to the text in it and go to the base class.
    if (state() != QAbstractItemView::EditingState) {
      switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: MoveToNextCell(); return;
        case Qt::Key_Insert: ChangeAtCursor(true); return;
        case Qt::Key_Delete: ChangeAtCursor(false); return;
        default: break;
      }
    }
    EditorGrid::keyPressEvent(event);
  }

  // Enter in an open cell editor stores the text and moves on.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    EditorGrid::closeEditor(editor, hint);
    // Qt's delegate sends this hint for Enter; Escape and Tab carry other hints and do not move
    // the cursor here. The base class closes the editor first, so the cursor moves on a grid that
    // is no longer editing.
    if (hint == QAbstractItemDelegate::SubmitModelCache) MoveToNextCell();
  }

 private:
  // The cursor as a position in the sequence: row 1, column 2 is 1 * 6 + 2 = 8. Without a current
  // cell it is 0, the first cell.
  int CursorCell() const {
    const QModelIndex at = currentIndex();
    return at.isValid() ? at.row() * columnCount() + at.column() : 0;
  }

  void MoveToNextCell() {
    const int next = CursorCell() + 1;
    // From the last cell of a single row, position 5, next is 6: 6 / 6 = 1 is no existing row, so
    // one is added, and 6 % 6 = 0 puts the cursor in its first column.
    if (next / columnCount() >= rowCount()) setRowCount(rowCount() + 1);
    setCurrentCell(next / columnCount(), next % columnCount());
  }

  // Opens an empty cell at the cursor (the following cells move on) or removes the cell at the
  // cursor (the following cells move back).
  void ChangeAtCursor(bool insert) {
    // Works on a copy of the whole sequence and then refills the grid. Empty cells at the end are
    // dropped, but not the one under the cursor, so an insertion adds a row only when a filled
    // cell is pushed out. With one row whose last cell is empty, inserting at position 2 gives 7
    // cells; the empty seventh goes and one row remains.
    std::vector<QString> cells = Cells();
    const int at = CursorCell();
    const auto position = cells.begin() + std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(cells.size()));
    if (insert) {
      cells.insert(position, QString());
    } else if (position != cells.end()) {
      cells.erase(position);
    }
    while (!cells.empty() && cells.back().isEmpty() && static_cast<int>(cells.size()) > at + 1) cells.pop_back();
    SetCells(cells);
    setCurrentCell(at / columnCount(), at % columnCount());
  }
};

TEditSegSet::TEditSegSet(Workspace& workspace, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), boxes_(boxes) {
  setObjectName(QStringLiteral("TEditSegSet"));
  setWindowTitle(QStringLiteral("Segment Editor"));
  auto* layout = new QGridLayout(this);

  layout->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("EditName"));
  name_->setMaxLength(static_cast<int>(kMaxNameLength));
  TypeInUpperCase(name_);
  layout->addWidget(name_, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Periodicity"), this), 0, 2);
  periods_ = new QLineEdit(this);
  periods_->setObjectName(QStringLiteral("EditPeriods"));
  layout->addWidget(periods_, 0, 3);

  grid_ = new SegmentGrid(this);
  grid_->setObjectName(QStringLiteral("GridItems"));
  layout->addWidget(grid_, 1, 0, 1, 4);
  layout->setRowStretch(1, 1);

  auto button = [this, layout](const char* objectName, const char* caption, int column) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(objectName));
    layout->addWidget(b, 2, column);
    return b;
  };
  update_ = button("ButUpdate", "update", 0);
  create_ = button("ButCreate", "create", 1);
  QPushButton* remove = button("ButDelete", "delete", 2);
  QPushButton* cancel = button("ButCancel", "cancel", 3);
  connect(update_, &QPushButton::clicked, this, &TEditSegSet::UpdateClick);
  connect(create_, &QPushButton::clicked, this, &TEditSegSet::CreateClick);
  connect(remove, &QPushButton::clicked, this, &TEditSegSet::DeleteClick);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  connect(name_, &QLineEdit::textChanged, this, &TEditSegSet::NameEdited);
  resize(640, 360);
}

void TEditSegSet::EditSegment(int segment) {
  const LatticeModel& model = workspace_.lattice;
  // An index outside the segment list counts as a new segment, so segment_ is either -1 or valid
  // when the form is loaded.
  segment_ = segment >= 0 && segment < static_cast<int>(model.segments.size()) ? segment : -1;
  std::vector<QString> cells;
  if (segment_ >= 0) {
    const Segment& s = model.segments[static_cast<size_t>(segment_)];
    for (const std::string& cell : SegmentCells(s)) cells.push_back(ToQt(cell));
    name_->setText(ToQt(s.name));
    periods_->setText(QString::number(s.periods));
  } else {
    name_->clear();
    periods_->setText(QStringLiteral("1"));
  }
  update_->setEnabled(segment_ >= 0);
  // Called directly because setText emits textChanged only if the text differs. Going to a new
  // segment with the name field already empty would otherwise leave "create" in its former state.
  NameEdited();
  ShowCells(cells);
  grid_->setCurrentCell(0, 0);
  show();
  raise();
}

std::vector<QString> TEditSegSet::Cells() const { return grid_->Cells(); }

void TEditSegSet::ShowCells(const std::vector<QString>& cells) {
  grid_->SetCells(cells);
  Redraw();
}

// Colours the filled cells by looking their names up in the current lattice. An element gets the
// colour of its kind, matched against the grid's background; a segment is black; a name that is
// neither, or a cell that cannot be parsed, is gray. Elements are looked up first, so they win
// over a segment of the same name.
void TEditSegSet::Redraw() {
  const LatticeModel& model = workspace_.lattice;
  for (int row = 0; row < grid_->rowCount(); ++row) {
    for (int column = 0; column < grid_->columnCount(); ++column) {
      QTableWidgetItem* cell = grid_->item(row, column);
      if (cell == nullptr || cell->text().isEmpty()) continue;
      const std::optional<SegmentItem> item = ParseSegmentCell(model, ToStd(cell->text().trimmed()));
      const int element = item ? ElementIndex(model.definedElements, item->name) : -1;
      if (element >= 0) {
        cell->setForeground(ReadableTextColour(QColor::fromRgb(Kind(model.definedElements[static_cast<size_t>(element)].kind).rgb),
                                               grid_->palette().color(QPalette::Base)));
      } else {
        cell->setForeground(item && SegmentIndex(model, item->name) >= 0 ? QColor(Qt::black) : QColor(Qt::gray));
      }
    }
  }
}

// "create" only makes sense under a name other than the segment's own.
void TEditSegSet::NameEdited() {
  // For a new segment the own name is the empty string, so "create" stays disabled until something
  // is typed.
  const std::string own = segment_ >= 0 ? workspace_.lattice.segments[static_cast<size_t>(segment_)].name : "";
  create_->setEnabled(ToStd(name_->text()) != own);
}

// Returns whether the edit was accepted. After a refusal the window stays open with the entries as
// typed, and DeleteClick uses the result to put its cells back.
bool TEditSegSet::Finish(const EditStatus& status) {
  if (!status.ok) {
    boxes_.Error(this, ToQt(status.message));
    return false;
  }
  emit SegmentsChanged();
  close();
  return true;
}

namespace {

SegmentForm ReadForm(const QLineEdit* name, const std::vector<QString>& cells, const QLineEdit* periods) {
  SegmentForm form;
  form.name = ToStd(name->text());
  for (const QString& cell : cells) form.cells.push_back(ToStd(cell));
  form.periods = ToStd(periods->text());
  return form;
}

}  // namespace

void TEditSegSet::UpdateClick() {
  // Text in an open cell editor is not yet in the grid's items, which Cells() reads, so it is
  // committed before the form is read.
  grid_->CommitEdit();
  if (segment_ < 0) return;
  Finish(UpdateSegment(workspace_.lattice, segment_, ReadForm(name_, Cells(), periods_)));
}

void TEditSegSet::CreateClick() {
  grid_->CommitEdit();
  Finish(CreateSegment(workspace_.lattice, ReadForm(name_, Cells(), periods_)));
}

// Empties the segment rather than removing it from the list: UpdateSegment gets the name and
// periodicity from the form but no cells. With a new segment only the grid is cleared and the
// window stays open.
void TEditSegSet::DeleteClick() {
  grid_->CommitEdit();
  // Kept so that the cells can be shown again if the update is refused.
  const std::vector<QString> before = Cells();
  ShowCells({});
  if (segment_ < 0) return;
  if (!Finish(UpdateSegment(workspace_.lattice, segment_, ReadForm(name_, {}, periods_)))) ShowCells(before);
}

}  // namespace zan
