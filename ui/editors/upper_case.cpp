/*
 * Turns typed text into capitals on user edits, in plain line edits and, through the delegate's
 * editor, in grid cells.
 */
#include "ui/editors/upper_case.h"

#include <QLineEdit>

namespace zan {

void TypeInUpperCase(QLineEdit* edit) {
  // setText does not emit textEdited, so the rewriting below cannot call this handler again.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    // Read first, because setText moves the cursor to the end.
    const int cursor = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(cursor);
  });
}

QWidget* UpperCaseDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* edit = new QLineEdit(parent);
  edit->setFrame(false);
  TypeInUpperCase(edit);
  return edit;
}

}  // namespace zan
