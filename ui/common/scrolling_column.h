// A column of controls that scrolls vertically when its window is lower than the column, so
// that a window of many fields opens inside a small screen with every control in reach.
#pragma once

class QLayout;
class QScrollArea;
class QWidget;

namespace zan {

// The column's layout in a scroll area (a child of `parent`) as wide as the column needs.
QScrollArea* ScrollingColumn(QLayout* column, QWidget* parent);

}  // namespace zan
