/*
 * Wraps one TuneDiagram in a window: buttons, check boxes and calls from other windows change
 * diagram_, then Changed() brings the legend into line and schedules a repaint, in which
 * TuneDiagramArea draws from its reference to the same object. Screen, Picture() and Export() all
 * go through DrawTuneDiagram with their own canvas or frame. SetWorkingPoint and ClearPoints first
 * let UpdateVisibility() show or hide the window by the lattice's periodicFound flag; the other
 * inputs leave visibility alone. Settings are read at construction and written back by
 * StoreSettings().
 */
#include "ui/optics/tune_plot.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/files/document.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/recording_canvas.h"
#include "plot/pictures/tune_diagram_plot.h"
#include "ui/common/qt_text.h"

namespace zan {

// The drawing area: paints the diagram whenever the window repaints.
class TuneDiagramArea : public QWidget {
 public:
  TuneDiagramArea(const TuneDiagram& diagram, QWidget* parent) : QWidget(parent), diagram_(diagram) {
    setObjectName(QStringLiteral("tuneplot"));
  }

  // Shared by paintEvent and Ttuneplot::Picture(), which keeps the returned image the same as the
  // screen.
  void Draw(QPainter& painter) const {
    QtCanvas canvas(painter);
    DrawTuneDiagram(canvas, TuneDiagramFrame{width(), height(), 1, false}, diagram_);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    Draw(painter);
  }

 private:
  const TuneDiagram& diagram_;
};

namespace {

// Layout of the client area in pixels.
constexpr int kMinWidth = 300;
constexpr int kDiagramLeft = 34;
constexpr int kDiagramTop = 33;
// Both margins include the diagram's offset: 44 is 34 on the left plus 10 on the right, 66 is 33
// above plus 33 below for the button row. Change them together with kDiagramLeft and kDiagramTop.
constexpr int kSideMargin = 44;    // client width − side of the diagram
constexpr int kHeightMargin = 66;  // client height − side of the diagram
constexpr int kLegendStep = 19;
constexpr int kScreenGap = 5;      // from the top and right edge of the screen
// The exported picture is the screen picture drawn at this multiple of its size.
constexpr int kExportFactor = 4;

QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

QRect AvailableScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
}

}  // namespace

Ttuneplot::Ttuneplot(Workspace& workspace, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), diagram_(ReadTuneDiagramSettings(workspace.settings)) {
  setObjectName(QStringLiteral("Ttuneplot"));
  setWindowTitle(QStringLiteral("Tune Diagram"));
  // A companion window: the program ends with its main window, open diagram or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  // LayOutControls() dereferences the widgets that BuildControls() creates, so this order is
  // required.
  BuildControls();
  LayOutControls();
  hide();
}

Ttuneplot::~Ttuneplot() = default;

void Ttuneplot::BuildControls() {
  area_ = new TuneDiagramArea(diagram_, this);
  for (int order = 1; order <= kMaxResonanceOrder; ++order) {
    auto* label = new QLabel(QStringLiteral("%1").arg(order, 2), this);
    label->setObjectName(QStringLiteral("Lab%1").arg(order));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ToQColor(ResonanceOrderColour(order)));
    label->setPalette(colours);
    legend_[static_cast<size_t>(order - 1)] = label;
  }
  orderLabel_ = new QLabel(QStringLiteral("Order"), this);
  orderLabel_->setObjectName(QStringLiteral("LabOrder"));
  orderButtons_ = {MakeButton(this, "butplus", "+"), MakeButton(this, "butminus", "-")};
  connect(orderButtons_[0], &QPushButton::clicked, this, [this] { diagram_.RaiseOrder(); Changed(); });
  connect(orderButtons_[1], &QPushButton::clicked, this, [this] { diagram_.LowerOrder(); Changed(); });
  nsys_ = new QCheckBox(QStringLiteral("nsys"), this);
  nsys_->setObjectName(QStringLiteral("chknsys"));
  // Set before the connect, so restoring the stored state does not fire the toggled handler; the
  // same holds for skew_ below.
  nsys_->setChecked(diagram_.Settings().nonSystematic);
  connect(nsys_, &QCheckBox::toggled, this, [this](bool on) { diagram_.SetNonSystematic(on); Changed(); });
  skew_ = new QCheckBox(QStringLiteral("skew"), this);
  skew_->setObjectName(QStringLiteral("chkskew"));
  skew_->setChecked(diagram_.Settings().skew);
  connect(skew_, &QCheckBox::toggled, this, [this](bool on) { diagram_.SetSkew(on); Changed(); });

  struct ViewButton {
    const char* objectName;
    const char* caption;
    void (TuneDiagram::*step)();
  };
  const std::array<ViewButton, 7> steps{{{"butzoomin", "<->", &TuneDiagram::ZoomIn},
                                         {"butzoomout", ">-<", &TuneDiagram::ZoomOut},
                                         {"butleft", "<", &TuneDiagram::ShiftLeft},
                                         {"butright", ">", &TuneDiagram::ShiftRight},
                                         {"butup", "L", &TuneDiagram::ShiftUp},
                                         {"butdown", "V", &TuneDiagram::ShiftDown},
                                         {"butcentre", "O", &TuneDiagram::Centre}}};
  for (size_t i = 0; i < steps.size(); ++i) {
    // The lambda copies the member pointer, because the local steps array is gone by the time a
    // button is clicked.
    const auto step = steps[i].step;
    viewButtons_[i] = MakeButton(this, steps[i].objectName, steps[i].caption);
    connect(viewButtons_[i], &QPushButton::clicked, this, [this, step] { (diagram_.*step)(); Changed(); });
  }
  viewButtons_[7] = MakeButton(this, "butexport", "Export");
  connect(viewButtons_[7], &QPushButton::clicked, this, [this] { Export(); });
}

void Ttuneplot::LayOutControls() {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow: on a screen 500 wide, half is 250, so the bound becomes 300 and the width is 300.
  const int width = std::clamp(diagram_.Settings().size, kMinWidth, std::max(kMinWidth, AvailableScreen().width() / 2));
  const int side = width - kSideMargin;
  setFixedSize(width, side + kHeightMargin);
  area_->setGeometry(kDiagramLeft, kDiagramTop, side, side);
  for (int order = 1; order <= kMaxResonanceOrder; ++order) {
    QLabel* label = legend_[static_cast<size_t>(order - 1)];
    label->setGeometry(4, kDiagramTop + (order - 1) * kLegendStep, 26, kLegendStep);
    label->setVisible(order <= diagram_.Settings().order);
  }
  orderLabel_->setGeometry(kDiagramLeft, 6, 44, 22);
  orderButtons_[0]->setGeometry(kDiagramLeft + 46, 5, 26, 24);
  orderButtons_[1]->setGeometry(kDiagramLeft + 74, 5, 26, 24);
  skew_->setGeometry(width - 64, 5, 60, 24);
  nsys_->setGeometry(width - 128, 5, 62, 24);
  // The eight view buttons share the width under the diagram; "Export" takes two shares.
  const int bottom = kDiagramTop + side + 6;
  const double share = (width - kDiagramLeft - 4) / 9.0;
  // Rounding the edges rather than the widths keeps rounding errors from adding up, and each
  // button ends 2 pixels before the next begins. For width 300, share is 262 / 9 = 29.11: button 0
  // spans 34 to 63 and is 27 wide, while "Export" spans 238 to 296 and is 56 wide.
  for (size_t i = 0; i < viewButtons_.size(); ++i) {
    const int left = kDiagramLeft + static_cast<int>(std::lround(i * share));
    const int right = kDiagramLeft + static_cast<int>(std::lround((i + 1 + (i == 7 ? 1 : 0)) * share));
    viewButtons_[i]->setGeometry(left, bottom, right - left - 2, 24);
  }
}

bool Ttuneplot::UpdateVisibility() {
  if (!workspace_.lattice.flags.periodicFound) {
    hide();
    return false;
  }
  // The position is set again on each call, so a window the user has moved returns to the corner
  // with the next working point.
  const QRect screen = AvailableScreen();
  move(screen.right() - frameGeometry().width() - kScreenGap, screen.top() + kScreenGap);
  show();
  return true;
}

void Ttuneplot::SetWorkingPoint(double qx, double qy) {
  // Without a periodic solution the diagram is left untouched, so its earlier content is still
  // there when the window next appears.
  if (!UpdateVisibility()) return;
  diagram_.SetPeriods(workspace_.lattice.glob.periods);
  diagram_.SetWorkingPoint(qx, qy);
  Changed();
}

void Ttuneplot::ClearPoints() {
  if (!UpdateVisibility()) return;
  diagram_.ClearPoints();
  Changed();
}

// Takes qy before qx, as AddScanPoint does but unlike SetWorkingPoint. Visibility is not checked,
// so points also collect while the window is hidden.
void Ttuneplot::AddTunePoint(bool line, double a, double b, double qy, double qx) {
  diagram_.AddTunePoint(line, a, b, qy, qx);
  Changed();
}

void Ttuneplot::SetChromaticCurve(double d, double c1x, double c1y, double c2x, double c2y, double c3x, double c3y) {
  diagram_.SetChromaticCurve(d, c1x, c1y, c2x, c2y, c3x, c3y);
  Changed();
}

void Ttuneplot::AddScanPoint(int series, double qy, double qx) {
  diagram_.AddScanPoint(series, qy, qx);
  Changed();
}

void Ttuneplot::Changed() {
  for (int order = 1; order <= kMaxResonanceOrder; ++order) {
    legend_[static_cast<size_t>(order - 1)]->setVisible(order <= diagram_.Settings().order);
  }
  // update() only queues a paint event, so a series of added points is merged into few repaints
  // instead of one drawing per point.
  area_->update();
}

void Ttuneplot::StoreSettings() { WriteTuneDiagramSettings(diagram_.Settings(), workspace_.settings); }

std::string Ttuneplot::Export() {
  const LatticeModel& model = workspace_.lattice;
  // The parts are joined without a separator, so workingDirectory has to bring its own trailing
  // one.
  const std::string path = model.workingDirectory + FileNameStem(model.latticeFileName) + "_tuneplot.wmf";
  RecordingCanvas recording(QtTextMeasure());
  // The frame keeps the screen size and passes the factor separately, while the picture size below
  // is already multiplied: an area of 256 pixels gives a picture of 1024.
  DrawTuneDiagram(recording, TuneDiagramFrame{area_->width(), area_->height(), kExportFactor, true}, diagram_);
  const ExportResult result = ExportMetafileSet(
      RecordedPicture{recording, area_->width() * kExportFactor, area_->height() * kExportFactor, kExportFactor}, path);
  // Only the metafile is reported as saved, though each failed file gets its own error line. A
  // single failure can therefore leave the saved message in the log while the returned path is
  // empty.
  for (const std::string& written : result.written) {
    if (written == path) workspace_.log.Log(kLogPlain, "Picture saved to Metafile " + path);
  }
  for (const std::string& failed : result.failed) workspace_.log.Log(kLogError, "could not write " + failed);
  area_->update();
  return result.ok() ? path : std::string();
}

QImage Ttuneplot::Picture() const {
  QImage image(area_->size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before drawing.
  image.fill(Qt::white);
  QPainter painter(&image);
  area_->Draw(painter);
  return image;
}

void Ttuneplot::closeEvent(QCloseEvent* event) {
  StoreSettings();
  // Clears diagram_ directly: the window's own ClearPoints() goes through UpdateVisibility(),
  // which would show the window again while it is closing. The settings are kept, only the points
  // go.
  diagram_.ClearPoints();
  QWidget::closeEvent(event);
}

}  // namespace zan
