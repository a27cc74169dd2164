/*
 * Shows a finished picture and turns raw mouse events into signals. A left press arms a possible
 * drag; later moves are reported as plain movement until the pointer is far enough from the press
 * point, and then one drag is reported instead.
 */
#include "ui/optics/optic_plot_area.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace zan {

OpticPlotArea::OpticPlotArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("plotarea"));
  // Without tracking, Qt sends move events only while a button is held, and Moved has to follow
  // the bare pointer.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
}

void OpticPlotArea::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void OpticPlotArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.drawImage(0, 0, picture_);
}

void OpticPlotArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    emit RightClicked(event->position().toPoint());
  } else if (event->button() == Qt::LeftButton) {
    pressed_ = event->position().toPoint();
    armed_ = true;
  }
}

void OpticPlotArea::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (armed_ && (event->buttons() & Qt::LeftButton) &&
      (at - pressed_).manhattanLength() >= QApplication::startDragDistance()) {
    // Disarming first limits a press to one DragStarted.
    armed_ = false;
    emit DragStarted(pressed_);
    return;
  }
  emit Moved(at);
}

void OpticPlotArea::mouseReleaseEvent(QMouseEvent*) { armed_ = false; }

void OpticPlotArea::mouseDoubleClickEvent(QMouseEvent* event) {
  armed_ = false;
  if (event->button() == Qt::LeftButton) emit DoubleClicked(event->position().toPoint());
}

}  // namespace zan
