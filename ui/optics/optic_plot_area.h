// The drawing area of the optics window: shows the picture the window drew and reports the
// mouse: a right click (select the location), movement (name of the magnet under the pointer),
// a double click and the start of a drag from the magnet strip (onto a knob frame).
#pragma once

#include <QImage>
#include <QWidget>

namespace zan {

class OpticPlotArea : public QWidget {
  Q_OBJECT

 public:
  explicit OpticPlotArea(QWidget* parent = nullptr);

  void SetPicture(QImage picture);
  const QImage& Picture() const { return picture_; }

 signals:
  void RightClicked(QPoint at);
  void Moved(QPoint at);
  void DoubleClicked(QPoint at);
  void DragStarted(QPoint from);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
  QPoint pressed_;
  bool armed_ = false;
};

}  // namespace zan
