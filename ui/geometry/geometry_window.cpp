/*
 * Shows the floor plan of the lattice beside a table of its geometry parameters, and exports it as
 * a picture or as data tables. GeometryStudy holds the parameters, the computed plan and the
 * current view; the controls change it and then call Redraw. GeometryArea gathers study and check
 * boxes into a GeometryPicture at painting time, and turns a mouse drag back into plan coordinates
 * for the zoom. Open must run before the window is of use, since it computes the study; closing
 * stores the settings it reads.
 */
#include "ui/geometry/geometry_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>

#include "core/files/document.h"
#include "core/text/format.h"
#include "plot/pictures/geometry_plot.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/recording_canvas.h"
#include "studies/geometry/geometry_tables.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/qt_text.h"

namespace zan {

// The drawing area: paints the floor plan and turns a mouse drag into a zoom rectangle.
class GeometryArea : public QWidget {
 public:
  explicit GeometryArea(TGeometry& owner) : QWidget(&owner), owner_(owner) {
    setObjectName(QStringLiteral("geo"));
    setMinimumSize(300, 300);
    setCursor(Qt::CrossCursor);
  }

  GeometryPicture PictureOf() const {
    GeometryPicture picture;
    // The picture only points to the study's plan and polygons, so it has to be drawn before the
    // study is changed or replaced.
    picture.plan = &owner_.study_.Plan();
    picture.polygons = &owner_.study_.Polygons();
    const FloorBox box = owner_.study_.View().Box();
    picture.view = {box.xmin, box.xmax, box.ymin, box.ymax};
    picture.equalAspect = owner_.aspect_->isChecked();
    picture.showOrbit = owner_.orbit_->isChecked();
    picture.showMarkers = owner_.markers_->isChecked();
    return picture;
  }

  void Draw(QPainter& painter) {
    QtCanvas canvas(painter);
    // Keeps the drawn area and the plan range it shows; mouseReleaseEvent needs both to convert
    // pixels into plan coordinates.
    shown_ = DrawGeometry(canvas, width(), height(), 1, PictureOf());
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    Draw(painter);
    if (dragging_) {
      painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
      painter.setBrush(Qt::NoBrush);
      // The drag may run in any direction, so the corners are put in order for drawing.
      painter.drawRect(QRect(from_, to_).normalized());
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Both corners start at the same point, so a click without movement has no extent.
    from_ = to_ = event->position().toPoint();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!dragging_) return;
    to_ = event->position().toPoint();
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    to_ = event->position().toPoint();
    // A drag of 3 pixels or less in either direction counts as a click: the view stays and only
    // the dashed rectangle disappears.
    if (std::abs(to_.x() - from_.x()) > 3 && std::abs(to_.y() - from_.y()) > 3) {
      // Linear from pixels to plan units: with an area from 50 to 450 that shows 0 to 20, pixel
      // 150 gives 20 * 100 / 400 = 5. The lower bound of 1 avoids dividing by zero when the area
      // has no width.
      const auto wx = [this](int px) {
        const Rect a = shown_.area;
        return shown_.shown.xmin + (shown_.shown.xmax - shown_.shown.xmin) * (px - a.left) / std::max(1, a.right - a.left);
      };
      // Pixels count downwards but plan y upwards, hence the subtraction from ymax: with an area
      // from 20 to 220 that shows 0 to 10, pixel 70 gives 10 - 10 * 50 / 200 = 7.5.
      const auto wy = [this](int py) {
        const Rect a = shown_.area;
        return shown_.shown.ymax - (shown_.shown.ymax - shown_.shown.ymin) * (py - a.top) / std::max(1, a.bottom - a.top);
      };
      // Passed as lower x, lower y, upper x, upper y, whichever corner the drag began at.
      owner_.study_.ZoomTo(std::min(wx(from_.x()), wx(to_.x())), std::min(wy(from_.y()), wy(to_.y())),
                           std::max(wx(from_.x()), wx(to_.x())), std::max(wy(from_.y()), wy(to_.y())));
    }
    update();
  }

 private:
  TGeometry& owner_;
  GeometryPlotGeometry shown_;
  bool dragging_ = false;
  QPoint from_, to_;
};

namespace {

// The picture file is the view drawn at this multiple of the screen size.
constexpr int kMetafileFactor = 10;
// The smallest window size, and also the size taken when the stored one is unusable.
constexpr int kMinWidth = 600;
constexpr int kMinHeight = 400;

// Captions are decoded as UTF-8 because the up and down buttons use characters outside Latin-1.
QPushButton* MakeButton(QWidget* parent, const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(objectName));
  return button;
}

QCheckBox* MakeCheck(QWidget* parent, const char* objectName, const char* caption, bool checked) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(QString::fromLatin1(objectName));
  box->setChecked(checked);
  return box;
}

}  // namespace

TGeometry::TGeometry(Workspace& workspace, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), workspace_(workspace), dialogs_(dialogs) {
  setObjectName(QStringLiteral("TGeometry"));
  setWindowTitle(QStringLiteral("Geometry"));
  // This window does not count when Qt decides whether the last window has closed and the
  // application should quit.
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  hide();
}

TGeometry::~TGeometry() = default;

void TGeometry::BuildControls() {
  area_ = new GeometryArea(*this);
  grid_ = new QTableWidget(kGeometryParameterCount, 2, this);
  grid_->setObjectName(QStringLiteral("GridParam"));
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setColumnWidth(0, 160);
  grid_->setColumnWidth(1, 66);
  grid_->setFixedWidth(250);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->verticalHeader()->setDefaultSectionSize(22);
  // itemChanged is also emitted when the program fills the cells; FillTable raises filling_ so
  // that CellChanged ignores those.
  connect(grid_, &QTableWidget::itemChanged, this, &TGeometry::CellChanged);

  orbit_ = MakeCheck(this, "chkOrbit", "show Orbit", false);
  markers_ = MakeCheck(this, "chkMarker", "show Markers", false);
  centre_ = MakeCheck(this, "chkCenter", "automatic centering", false);
  // Open enables it if the lattice has centering markers.
  centre_->setEnabled(false);
  aspect_ = MakeCheck(this, "chkAsprat", "fix aspect ratio", true);
  // A repaint is enough, since PictureOf reads these boxes while drawing.
  for (QCheckBox* box : {orbit_, markers_, aspect_}) connect(box, &QCheckBox::toggled, this, [this] { Redraw(); });
  // Centering acts on the study itself, so the table is refilled and the view fitted again before
  // the repaint.
  connect(centre_, &QCheckBox::toggled, this, [this](bool on) {
    study_.SetCentering(workspace_.lattice, on);
    FillTable();
    study_.FullView();
    Redraw();
  });

  QPushButton* wmf = MakeButton(this, "Butwmf", "---> WMF");
  QPushButton* list = MakeButton(this, "butlist", "---> Data");
  QPushButton* read = MakeButton(this, "ButRead", "<-- Data");
  QPushButton* exit = MakeButton(this, "Butex", "Exit");
  connect(wmf, &QPushButton::clicked, this, [this] { ExportPicture(); });
  connect(list, &QPushButton::clicked, this, [this] { WriteTables(); });
  connect(read, &QPushButton::clicked, this, &TGeometry::ReadReference);
  connect(exit, &QPushButton::clicked, this, &QWidget::close);

  struct ViewButton {
    const char* name;
    const char* caption;
    std::function<void(GeometryStudy&)> step;
  };
  const std::array<ViewButton, 7> views{{{"butfull", "O", [](GeometryStudy& s) { s.FullView(); }},
                                         {"butleft", "<", [](GeometryStudy& s) { s.Pan(-1, 0); }},
                                         {"butright", ">", [](GeometryStudy& s) { s.Pan(1, 0); }},
                                         {"butup", "\u02c4", [](GeometryStudy& s) { s.Pan(0, 1); }},
                                         {"butdown", "\u02c5", [](GeometryStudy& s) { s.Pan(0, -1); }},
                                         {"butback", "<<", [](GeometryStudy& s) { s.Step(-1); }},
                                         {"butfwd", ">>", [](GeometryStudy& s) { s.Step(1); }}}};
  auto* viewRow = new QHBoxLayout;
  for (const ViewButton& v : views) {
    QPushButton* button = MakeButton(this, v.name, v.caption);
    button->setFixedWidth(30);
    // The connection outlives the local `views` array, so the lambda captures its own copy of the
    // function.
    const auto step = v.step;
    connect(button, &QPushButton::clicked, this, [this, step] {
      step(study_);
      Redraw();
    });
    viewRow->addWidget(button);
  }

  auto* side = new QVBoxLayout;
  side->addWidget(grid_, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{orbit_, markers_, centre_, aspect_}) side->addWidget(w);
  side->addLayout(viewRow);
  auto* files = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{wmf, list, read}) files->addWidget(w);
  side->addLayout(files);
  side->addWidget(exit);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(area_, 1);
  layout->addLayout(side);
  setMinimumSize(kMinWidth, kMinHeight);
}

// Rebuilds both columns from the study. The row number is also the parameter index that Parameter
// and SetParameter take, so the order of kGeometryParameterRows must agree with them.
void TGeometry::FillTable() {
  filling_ = true;
  for (int row = 0; row < kGeometryParameterCount; ++row) {
    const GeometryParameterRow& p = kGeometryParameterRows[static_cast<size_t>(row)];
    auto* label = new QTableWidgetItem(QString::fromLatin1(p.label.data(), static_cast<int>(p.label.size())));
    label->setFlags(Qt::ItemIsEnabled);
    grid_->setItem(row, 0, label);
    auto* value = new QTableWidgetItem(ToQt(FormatFixed(study_.Parameter(row), p.precision, p.decimals)));
    // With centering on, the first two parameters are shown but cannot be edited.
    const bool locked = study_.Centering() && row < 2;
    value->setFlags(locked ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable);
    grid_->setItem(row, 1, value);
  }
  filling_ = false;
}

// Takes over a value typed by the user. Text that is no number and a value the study refuses are
// logged alike, and the refill then shows the study's own value again; an accepted value comes
// back in its standard format. The refill replaces the table's items, so `item` must not be used
// after FillTable.
void TGeometry::CellChanged(QTableWidgetItem* item) {
  if (filling_ || item->column() != 1) return;
  const int row = item->row();
  const std::optional<double> value = ParseNumber(ToStd(item->text()));
  if (!value || !study_.SetParameter(workspace_.lattice, row, *value)) {
    workspace_.log.Log(kLogError, "Invalid numeric format: " + ToStd(item->text()));
  }
  FillTable();
  Redraw();
}

void TGeometry::Open() {
  // Starts from a fresh study, so reference data and views from an earlier opening are gone.
  // Settings are read before the lattice is computed.
  study_ = GeometryStudy();
  study_.ReadSettings(workspace_.settings);
  study_.Compute(workspace_.lattice);
  // Signals are blocked so that clearing the box does not run the centering handler, which would
  // refill the table and reset the view too early.
  centre_->blockSignals(true);
  centre_->setChecked(false);
  centre_->setEnabled(study_.HasCenteringMarkers());
  centre_->blockSignals(false);
  FillTable();
  study_.FullView();
  const SettingsStore& s = workspace_.settings;
  const int left = static_cast<int>(s.GetSetting("tgeom/lef")), top = static_cast<int>(s.GetSetting("tgeom/top"));
  int width = static_cast<int>(s.GetSetting("tgeom/wid")), height = static_cast<int>(s.GetSetting("tgeom/hei"));
  // A missing or implausible size falls back to the minimum: a stored width of 0 or 5000 becomes
  // 600. A plausible but small one, such as 300, is raised to 600 by the max in resize.
  if (width <= 0 || width > 4000) width = kMinWidth;
  if (height <= 0 || height > 3000) height = kMinHeight;
  move(left < 0 ? 50 : left, top < 0 ? 50 : top);
  resize(std::max(width, kMinWidth), std::max(height, kMinHeight));
  show();
  Redraw();
}

// Only schedules a repaint; Qt may merge several calls into one paintEvent, where the drawing is
// done.
void TGeometry::Redraw() { area_->update(); }

// Draws the present view into a recording rather than onto the screen, enlarged by
// kMetafileFactor: an area of 700 x 500 gives a picture of 7000 x 5000. Returns the path, or an
// empty string if a file could not be written; the failures are logged one by one.
std::string TGeometry::ExportPicture() {
  const LatticeModel& model = workspace_.lattice;
  const std::string path = model.workingDirectory + FileNameStem(model.latticeFileName) + "_geometry.wmf";
  RecordingCanvas recording(QtTextMeasure());
  DrawGeometry(recording, area_->width(), area_->height(), kMetafileFactor, area_->PictureOf());
  const ExportResult result = ExportMetafileSet(
      RecordedPicture{recording, area_->width() * kMetafileFactor, area_->height() * kMetafileFactor, kMetafileFactor},
      path);
  for (const std::string& failed : result.failed) workspace_.log.Log(kLogError, "could not write " + failed);
  if (result.ok()) workspace_.log.Log(kLogPlain, "Picture saved to Metafile " + path);
  return result.ok() ? path : std::string();
}

std::vector<std::string> TGeometry::WriteTables() {
  const std::vector<std::string> written =
      WriteGeometryTables(workspace_.lattice, study_.Plan(), study_.Polygons(), std::string(), workspace_.log);
  for (const std::string& path : written) workspace_.log.Log(kLogPlain, "Data saved to text file " + path);
  return written;
}

void TGeometry::ReadReference() {
  FileDialogRequest request;
  request.directory = ToQt(workspace_.lattice.workingDirectory);
  request.filter = QStringLiteral("Geometry data|*GEO.TXT");
  const std::optional<QString> name = dialogs_.OpenFileName(this, request);
  // A dismissed dialog changes nothing.
  if (!name) return;
  study_.AddReference(workspace_.lattice, ToStd(*name));
  workspace_.log.Log(kLogPlain, "butread " + std::to_string(study_.References().size()));
  Redraw();
}

// Paints through the same Draw as the screen, but without the drag rectangle, which paintEvent
// adds. The image is filled first because a new QImage has undefined contents.
QImage TGeometry::Picture() const {
  QImage image(area_->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  area_->Draw(painter);
  return image;
}

void TGeometry::StoreSettings() {
  study_.WriteSettings(workspace_.settings);
  SettingsStore& s = workspace_.settings;
  // x() and y() include the window frame and width() and height() do not, which matches move() and
  // resize() in Open, so the window returns to the same place and size.
  s.SetSetting("tgeom/lef", x());
  s.SetSetting("tgeom/top", y());
  s.SetSetting("tgeom/wid", width());
  s.SetSetting("tgeom/hei", height());
}

// "Exit" is connected to close(), so it stores the settings through here as well.
void TGeometry::closeEvent(QCloseEvent* event) {
  StoreSettings();
  QWidget::closeEvent(event);
}

}  // namespace zan
