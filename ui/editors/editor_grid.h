// The grid of the setup dialog and the segment editor: a table whose cells upper-case what is
// typed and whose open cell editor can be committed before the cells are read (a button press
// must see the text still being typed).
#pragma once

#include <QTableWidget>

namespace zan {

class EditorGrid : public QTableWidget {
 public:
  EditorGrid(int rows, int columns, QWidget* parent = nullptr);

  // Stores the text of an open cell editor in its cell and closes the editor.
  void CommitEdit();

  // The text of a cell, empty for a cell without item.
  QString CellText(int row, int column) const;
  // Sets a cell's text, creating its item when needed.
  QTableWidgetItem* SetCellText(int row, int column, const QString& text);
};

}  // namespace zan
