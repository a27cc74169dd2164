/*
 * Gives a table an upper-casing delegate, several ways to start typing in a cell, and text access
 * that copes with cells that have no item yet.
 */
#include "ui/editors/editor_grid.h"

#include "ui/editors/upper_case.h"

namespace zan {

EditorGrid::EditorGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
  setItemDelegate(new UpperCaseDelegate(this));
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
}

void EditorGrid::CommitEdit() {
  // commitData has to come before closeEditor, because closing alone drops the typed text. NoHint
  // closes the editor without opening one in a neighbouring cell.
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

QString EditorGrid::CellText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell != nullptr ? cell->text() : QString();
}

QTableWidgetItem* EditorGrid::SetCellText(int row, int column, const QString& text) {
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) {
    cell = new QTableWidgetItem;
    setItem(row, column, cell);
  }
  cell->setText(text);
  return cell;
}

}  // namespace zan
