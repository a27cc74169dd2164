/*
 * Paints the orbit window's devices as small coloured shapes that can be dragged, and provides the
 * panel that takes a dropped monitor. A shape hands its element index to the drag; the panel reads
 * the item back, checks it with the predicate given by its owner and emits MonitorDropped.
 */
#include "ui/orbit/orbit_shapes.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/optics/knob_drag.h"

namespace zan {

namespace {

QColor ColourOf(OrbitShapeKind kind) {
  switch (kind) {
    case OrbitShapeKind::kHorizontalCorrector: return QColor(0, 0, 255);
    case OrbitShapeKind::kVerticalCorrector: return QColor(255, 0, 0);
    case OrbitShapeKind::kMonitor: return QColor(0, 160, 0);
    case OrbitShapeKind::kKicker: return QColor(255, 97, 3);
  }
  return Qt::black;
}

}  // namespace

OrbitShape::OrbitShape(OrbitShapeKind kind, int element, int number, QWidget* parent)
    : QWidget(parent), kind_(kind), element_(element) {
  setObjectName(QStringLiteral("box_%1").arg(number));
  setFixedSize(8, 12);
  setCursor(Qt::OpenHandCursor);
}

void OrbitShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setBrush(ColourOf(kind_));
  painter.setPen(Qt::NoPen);
  if (kind_ == OrbitShapeKind::kMonitor) {
    painter.drawEllipse(rect());
  } else {
    painter.drawRect(rect());
  }
}

void OrbitShape::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) StartKnobDrag(this, {KnobDragKind::kElement, element_});
}

// The predicate is called without a test for an empty function, so the owner must supply one.
BpmDropPanel::BpmDropPanel(std::function<bool(int)> isMonitor, QWidget* parent)
    : QFrame(parent), isMonitor_(std::move(isMonitor)) {
  setAcceptDrops(true);
}

// Qt delivers no drop to a widget that has not accepted the drag on entry, so other items are
// already refused here.
void BpmDropPanel::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<KnobDragItem> item = ReadKnobMimeData(event->mimeData());
  if (item && item->kind == KnobDragKind::kElement && isMonitor_(item->index)) event->acceptProposedAction();
}

void BpmDropPanel::dropEvent(QDropEvent* event) {
  const std::optional<KnobDragItem> item = ReadKnobMimeData(event->mimeData());
  if (!item || item->kind != KnobDragKind::kElement || !isMonitor_(item->index)) return;
  event->acceptProposedAction();
  emit MonitorDropped(item->index);
}

}  // namespace zan
