/*
 * Implements a frame around one VPlot whose output lands in an off-screen image. Owners draw on
 * the plot, the image canvas reports it and the drawing area repaints from the image; mouse events
 * travel the other way, from the area into the figure. The mouse works on two pieces of state:
 * frozen_ for the read-outs, and the zoom sequence armed, dragging, dragged. A usual round is
 * SetupAxes, ArmZoom, a drag, then ZoomRectangle before the next SetupAxes. Between BeginMetafile
 * and EndMetafile the same plot draws into a recording instead.
 */
#include "plot/qt/figure.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstdlib>

#include "core/text/format.h"
#include "plot/qt/picture_export.h"

namespace zan {
namespace {

// The drawing area is inset by this many pixels on each side of the frame.
constexpr int kInset = 2;
// A zoom drag must cover more than this many pixels in both directions.
constexpr int kMinimumDrag = 10;

void SetFieldBackground(QLineEdit* field, const QColor& colour) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, colour);
  field->setPalette(palette);
}

}  // namespace

// The white drawing area: shows the figure's picture and hands mouse events to the figure.
class FigureArea : public QWidget {
 public:
  FigureArea(TFigure& figure, QWidget* parent) : QWidget(parent), figure_(figure) {
    setObjectName("p");
    setCursor(Qt::CrossCursor);
    // Without tracking, Qt sends moves only while a button is down, and the read-outs could not
    // follow the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    figure_.PaintArea(painter);
  }
  void mousePressEvent(QMouseEvent* e) override { figure_.MousePress(e->position().toPoint(), e->button()); }
  void mouseMoveEvent(QMouseEvent* e) override { figure_.MouseMove(e->position().toPoint(), e->buttons()); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    figure_.MouseRelease(e->position().toPoint(), e->button());
  }
  // The second press of a double click counts as a press too, then copies the picture.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Qt delivers this event in place of the second press. Passing it on flips frozen_ a second
    // time, so a double click leaves the read-outs in the state they had before it.
    figure_.MousePress(e->position().toPoint(), e->button());
    figure_.CopyToClipboard();
  }

 private:
  TFigure& figure_;
};

// plot_ is built on screen_, so screen_ must stay declared before it. The 1 by 1 image lasts only
// until SetBounds below. The AreaCleared emitted then finds no connected slot, so the owner has to
// start the first drawing itself.
TFigure::TFigure(MessageLog& log, QWidget* parent)
    : QFrame(parent), log_(log), area_(new FigureArea(*this, this)), screen_(QSize(1, 1)), plot_(screen_) {
  setAutoFillBackground(true);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  setPalette(grey);
  screen_.OnDraw([this] { area_->update(); });
  SetBounds(0, 0, 100, 100);
}

TFigure::~TFigure() = default;

QWidget* TFigure::DrawingArea() const { return area_; }

void TFigure::SetBounds(int x, int y, int width, int height) {
  setGeometry(x, y, width, height);
  // A hidden widget gets no resize event until shown: follow the bounds here as well.
  QResizeEvent event(size(), size());
  // If setGeometry already delivered the event, this repeat finds the size unchanged and leaves
  // the picture alone.
  resizeEvent(&event);
}

void TFigure::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const QSize areaSize(std::max(1, width() - 2 * kInset), std::max(1, height() - 2 * kInset));
  area_->setGeometry(kInset, kInset, areaSize.width(), areaSize.height());
  const bool cleared = screen_.Image().size() != areaSize;
  // Resizing blanks the image, so it happens only on a real change. AreaCleared comes last, when
  // image and plot size agree and a slot can draw at once.
  if (cleared) screen_.Resize(areaSize);
  plot_.SetSize(areaSize.width() * plot_.ResolutionFactor(), areaSize.height() * plot_.ResolutionFactor());
  if (cleared) emit AreaCleared();
}

void TFigure::FixHorizontalMargins(int left, int right) {
  fixedMargins_.left = left;
  fixedMargins_.right = right;
}

void TFigure::FixVerticalMargins(int top, int bottom) {
  fixedMargins_.top = top;
  fixedMargins_.bottom = bottom;
}

void TFigure::SetupAxes(int xAxis, int yAxis, bool equalAspect, int zeroLines, const std::string& xLabel,
                        const std::string& yLabel, double xmin, double xmax, double ymin, double ymax) {
  AxesSetup setup;
  setup.xAxis = xAxis;
  setup.yAxis = yAxis;
  setup.equalAspect = equalAspect;
  setup.zeroLines = zeroLines;
  setup.xLabel = xLabel;
  setup.yLabel = yLabel;
  setup.range = {xmin, xmax, ymin, ymax};
  plot_.SetupAxes(setup, fixedMargins_);
  zoomArmed_ = false;
}

void TFigure::SetReadouts(const Readout& x, const Readout& y) {
  readoutX_ = x;
  readoutY_ = y;
  // Call this while the fields show their own background; on a frozen field the info colour would
  // be taken as normal.
  if (x.field) normalX_ = x.field->palette().color(QPalette::Base);
  if (y.field) normalY_ = y.field->palette().color(QPalette::Base);
}

void TFigure::ArmZoom() {
  zoomArmed_ = true;
  dragged_ = false;
}

TFigure::Zoom TFigure::ZoomRectangle() const {
  const WorldRange& r = plot_.Range();
  if (!dragged_) return Zoom{r.xmin, r.ymin, r.xmax, r.ymax, false};
  // The drag is kept in pixels and converted with the present mapping, so ask before new axes are
  // set. On an axis from 10 down to 0, a drag between 3 and 7 gives xmin 7 and xmax 3.
  const double x1 = plot_.ToWorldX(dragStart_.x());
  const double x2 = plot_.ToWorldX(dragEnd_.x());
  const double y1 = plot_.ToWorldY(dragStart_.y());
  const double y2 = plot_.ToWorldY(dragEnd_.y());
  // The corners keep the orientation of the current range (a reversed axis stays reversed).
  const bool xUp = r.xmin <= r.xmax;
  const bool yUp = r.ymin <= r.ymax;
  return Zoom{xUp ? std::min(x1, x2) : std::max(x1, x2), yUp ? std::min(y1, y2) : std::max(y1, y2),
              xUp ? std::max(x1, x2) : std::min(x1, x2), yUp ? std::max(y1, y2) : std::min(y1, y2), true};
}

// Frozen fields show the click on the info background, the others follow the mouse in
// their normal colour.
void TFigure::ShowPosition(QPoint pos) {
  const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
  auto show = [&](const Readout& readout, const QColor& normal, double value) {
    if (!readout.field) return;
    readout.field->setText(QString::fromStdString(FormatFixed(value, readout.precision, readout.decimals)));
    SetFieldBackground(readout.field, frozen_ ? info : normal);
  };
  show(readoutX_, normalX_, plot_.ToWorldX(pos.x()));
  show(readoutY_, normalY_, plot_.ToWorldY(pos.y()));
}

void TFigure::MousePress(QPoint pos, Qt::MouseButton button) {
  if (button == Qt::LeftButton && zoomArmed_) {
    dragging_ = true;
    dragStart_ = dragEnd_ = pos;
  }
  // Any button flips the state, and it does so before ShowPosition, which picks the background
  // from it.
  frozen_ = !frozen_;
  ShowPosition(pos);
}

void TFigure::MouseMove(QPoint pos, Qt::MouseButtons buttons) {
  if (!frozen_) ShowPosition(pos);
  if (dragging_ && (buttons & Qt::LeftButton)) {
    dragEnd_ = pos;
    area_->update();
  }
}

void TFigure::MouseRelease(QPoint pos, Qt::MouseButton button) {
  if (button != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  area_->update();
  // Both directions count: 11 by 11 pixels is accepted, 40 by 10 is not. dragged_ is set before
  // the owner's update so that its repaint finds the rectangle.
  if (owner_ && std::abs(pos.x() - dragStart_.x()) > kMinimumDrag &&
      std::abs(pos.y() - dragStart_.y()) > kMinimumDrag) {
    dragEnd_ = pos;
    dragged_ = true;
    owner_->update();
  }
}

void TFigure::PaintArea(QPainter& painter) {
  painter.drawImage(0, 0, screen_.Image());
  if (!dragging_) return;
  // The rubber band is drawn over the picture rather than into it, so it never has to be
  // erased from the picture.
  painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  // normalized() allows for a drag that runs up or to the left.
  painter.drawRect(QRect(dragStart_, dragEnd_).normalized());
}

void TFigure::BeginMetafile(int factor) {
  metafileFactor_ = std::max(1, factor);
  recording_ = std::make_unique<RecordingCanvas>(QtTextMeasure());
  // From here the owner's drawing goes to the recording and the screen image keeps its picture.
  plot_.SetCanvas(*recording_);
  plot_.SetResolution(metafileFactor_, metafileFactor_);
}

bool TFigure::EndMetafile(const std::string& fileName) {
  if (!recording_) {
    log_.Log(kLogError, "no metafile picture was begun for " + fileName);
    return false;
  }
  const ExportResult result =
      ExportMetafileSet(RecordedPicture{*recording_, plot_.Width(), plot_.Height(), metafileFactor_}, fileName);
  // The plot must leave the recording before reset() destroys it, and the export has to run first,
  // since it reads the recording and the plot's size.
  plot_.SetCanvas(screen_);
  plot_.SetResolution(1, 1);
  recording_.reset();
  // Success is reported only for the requested file; each path that failed is logged as an error
  // below.
  if (std::find(result.written.begin(), result.written.end(), fileName) != result.written.end()) {
    log_.Log(kLogPlain, "Picture saved to Metafile " + fileName);
  }
  for (const std::string& path : result.failed) log_.Log(kLogError, "could not write " + path);
  return result.ok();
}

QImage TFigure::Picture() { return screen_.Image(); }

void TFigure::CopyToClipboard() {
  // Takes the screen image even while a metafile is being recorded.
  QApplication::clipboard()->setImage(screen_.Image());
  log_.Log(kLogPlain, "Picture saved to ClipBoard.");
}

}  // namespace zan
