/*
 * Carries a knob item through drag and drop as its index in decimal text, with the mime type alone
 * telling an element from a variable.
 */
#include "ui/optics/knob_drag.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace zan {

QMimeData* MakeKnobMimeData(const KnobDragItem& item) {
  auto* data = new QMimeData;
  const char* type = item.kind == KnobDragKind::kElement ? kElementMimeType : kVariableMimeType;
  data->setData(QString::fromLatin1(type), QByteArray::number(item.index));
  return data;
}

std::optional<KnobDragItem> ReadKnobMimeData(const QMimeData* data) {
  if (data == nullptr) return std::nullopt;
  // The element type is tried first. Text that is not a number, or is negative, is passed over, so
  // "12" gives index 12 and "-1" gives no item.
  for (const KnobDragKind kind : {KnobDragKind::kElement, KnobDragKind::kVariable}) {
    const QString type = QString::fromLatin1(kind == KnobDragKind::kElement ? kElementMimeType : kVariableMimeType);
    if (!data->hasFormat(type)) continue;
    bool ok = false;
    const int index = data->data(type).toInt(&ok);
    if (ok && index >= 0) return KnobDragItem{kind, index};
  }
  return std::nullopt;
}

void StartKnobDrag(QWidget* source, const KnobDragItem& item) {
  auto* drag = new QDrag(source);
  // The drag takes ownership of the mime data.
  drag->setMimeData(MakeKnobMimeData(item));
  drag->exec(Qt::CopyAction);
}

}  // namespace zan
