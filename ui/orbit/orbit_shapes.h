// The small shapes of the orbit window's devices along s ("box_" + number): correctors as
// rectangles (horizontal blue, vertical red), monitors as green ellipses, kickers as orange
// rectangles. Each can be dragged: correctors and kickers onto a knob frame, monitors onto the
// monitor panel, which then selects that monitor.
#pragma once

#include <QColor>
#include <QFrame>
#include <QWidget>
#include <functional>

namespace zan {

enum class OrbitShapeKind { kHorizontalCorrector, kVerticalCorrector, kMonitor, kKicker };

class OrbitShape : public QWidget {
  Q_OBJECT

 public:
  OrbitShape(OrbitShapeKind kind, int element, int number, QWidget* parent = nullptr);
  OrbitShapeKind Kind() const { return kind_; }
  int Element() const { return element_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  OrbitShapeKind kind_;
  int element_;
};

// The panel panbpm: accepts a dropped monitor (lattice element index) and hands it on.
class BpmDropPanel : public QFrame {
  Q_OBJECT

 public:
  BpmDropPanel(std::function<bool(int)> isMonitor, QWidget* parent = nullptr);

 signals:
  void MonitorDropped(int element);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<bool(int)> isMonitor_;
};

}  // namespace zan
