/*
 * Wraps a column's layout in a frameless area that scrolls vertically.
 */
#include "ui/common/scrolling_column.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace zan {

QScrollArea* ScrollingColumn(QLayout* column, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  auto* inner = new QWidget(area);
  inner->setLayout(column);
  area->setWidget(inner);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the horizontal bar off, a narrower area would cut controls off, so room for the vertical
  // bar is added.
  area->setMinimumWidth(inner->sizeHint().width() + area->verticalScrollBar()->sizeHint().width());
  return area;
}

}  // namespace zan
