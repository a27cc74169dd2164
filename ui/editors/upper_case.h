// Names typed into the editors are converted to upper case as they are typed: in line edits
// and in the cells of the editors' grids.
#pragma once

#include <QStyledItemDelegate>

class QLineEdit;

namespace zan {

// Upper-cases everything typed into the field, keeping the cursor where it was.
void TypeInUpperCase(QLineEdit* edit);

// Grid cells whose editor upper-cases what is typed.
class UpperCaseDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace zan
