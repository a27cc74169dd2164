// Helpers for driving the editor windows in tests: finding components by objectName, clicking
// list lines and reading lists and grids.
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QWidget>

namespace zan::test {

template <typename T>
T* FindIn(const QWidget& root, const char* objectName) {
  T* found = root.findChild<T*>(QString::fromLatin1(objectName));
  EXPECT_NE(found, nullptr) << objectName;
  return found;
}

inline QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// Clicks a line of a list as the user does.
inline void ClickLine(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  ASSERT_NE(item, nullptr) << row;
  list->scrollToItem(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// Replaces a line edit's text by typing, as the user does (keyClicks sends textEdited).
inline void TypeInto(QWidget* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

}  // namespace zan::test
