// TEditSegSet ("Segment Editor"): the items of one segment in a grid of six columns, its name
// and periodicity; "update", "create", "delete" and "cancel". In the grid, Enter moves to the
// next cell (adding a row after the last), Insert opens an empty cell at the cursor and Delete
// removes the cell at the cursor.
#pragma once

#include <QWidget>
#include <vector>

#include "core/editing/lattice_edit.h"
#include "core/workspace.h"
#include "ui/common/message_boxes.h"

class QLineEdit;
class QPushButton;

namespace zan {

class SegmentGrid;

class TEditSegSet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kColumns = 6;

  TEditSegSet(Workspace& workspace, MessageBoxes& boxes, QWidget* parent = nullptr);

  // Shows segment `segment` (-1: a new, empty one).
  void EditSegment(int segment);

  // Colours the cells again by what their names are (after an element was created).
  void Redraw();

  // Every cell in row order, empty ones included.
  std::vector<QString> Cells() const;

 signals:
  // A segment was changed, created or emptied.
  void SegmentsChanged();

 private:
  void UpdateClick();
  void CreateClick();
  void DeleteClick();
  void ShowCells(const std::vector<QString>& cells);
  void NameEdited();
  bool Finish(const EditStatus& status);

  Workspace& workspace_;
  MessageBoxes& boxes_;
  int segment_ = -1;
  QLineEdit* name_ = nullptr;
  QLineEdit* periods_ = nullptr;
  SegmentGrid* grid_ = nullptr;
  QPushButton* update_ = nullptr;
  QPushButton* create_ = nullptr;
};

}  // namespace zan
