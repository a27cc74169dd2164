// TFigure: the figure frame every plot window uses. A grey frame around a white drawing
// area "p" (crosshair cursor) holding one VPlot; sets up axes and margins, shows the mouse
// position in world units in two read-out fields (frozen by a click), lets the user drag a
// zoom rectangle for its owner window, copies the picture to the clipboard on a double
// click, and exports it as a metafile (with .svg and .png beside it).
//
// The picture lives in an image of the drawing area's size: owners draw on Plot() whenever
// they like, and the area shows the image.
#pragma once

#include <QFrame>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <memory>
#include <optional>
#include <string>

#include "core/text/log.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/recording_canvas.h"
#include "plot/base/vplot.h"

class QLineEdit;

namespace zan {

class FigureArea;

class TFigure : public QFrame {
  Q_OBJECT

 public:
  // Messages ("Picture saved to ...", "could not write ...") go to `log`.
  explicit TFigure(MessageLog& log, QWidget* parent = nullptr);
  ~TFigure() override;

  VPlot& Plot() { return plot_; }
  QWidget* DrawingArea() const;

  // The frame's bounds; the drawing area is inset by 2 pixels on each side.
  void SetBounds(int x, int y, int width, int height);

  // Fixed margins instead of the ones measured from the axes.
  void FixHorizontalMargins(int left, int right);
  void FixVerticalMargins(int top, int bottom);

  // World range, equal aspect, margins from the axes (unless fixed), white background,
  // frame, zero lines and axes; disarms the zoom.
  void SetupAxes(int xAxis, int yAxis, bool equalAspect, int zeroLines, const std::string& xLabel,
                 const std::string& yLabel, double xmin, double xmax, double ymin, double ymax);

  // Coordinate read-out fields with their number format (precision, decimals); the field's
  // background at this call is its normal colour.
  struct Readout {
    QLineEdit* field = nullptr;
    int precision = 8;
    int decimals = 3;
  };
  void SetReadouts(const Readout& x, const Readout& y);
  bool ReadoutsFrozen() const { return frozen_; }

  // The window repainted after a zoom drag; it then asks ZoomRectangle.
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // Accepts one zoom drag until the next SetupAxes.
  void ArmZoom();
  bool ZoomArmed() const { return zoomArmed_; }

  struct Zoom {
    double xmin, ymin, xmax, ymax;
    bool dragged;
  };
  // The world corners of the last accepted drag, else the current range and false.
  Zoom ZoomRectangle() const;

  // Metafile export: the VPlot draws at `factor` times the drawing area's size until
  // EndMetafile, which writes the .wmf (and .svg, .png beside it) and returns to the screen.
  void BeginMetafile(int factor);
  bool EndMetafile(const std::string& fileName);
  bool ExportingMetafile() const { return recording_ != nullptr; }

  // The picture on the screen, also placed on the clipboard by a double click.
  QImage Picture();
  void CopyToClipboard();

 signals:
  // The drawing area changed size and is blank: the window draws its picture again.
  void AreaCleared();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class FigureArea;
  void MousePress(QPoint pos, Qt::MouseButton button);
  void MouseMove(QPoint pos, Qt::MouseButtons buttons);
  void MouseRelease(QPoint pos, Qt::MouseButton button);
  void PaintArea(QPainter& painter);
  void ShowPosition(QPoint pos);

  MessageLog& log_;
  FigureArea* area_;
  ImageCanvas screen_;
  VPlot plot_;
  std::unique_ptr<RecordingCanvas> recording_;
  int metafileFactor_ = 1;
  FixedMargins fixedMargins_;
  Readout readoutX_;
  Readout readoutY_;
  QColor normalX_;
  QColor normalY_;
  bool frozen_ = false;
  QWidget* owner_ = nullptr;
  bool zoomArmed_ = false;
  bool dragging_ = false;
  bool dragged_ = false;
  QPoint dragStart_;
  QPoint dragEnd_;
};

}  // namespace zan
