// TFigure driven by Qt Test on the offscreen platform: zoom drags, coordinate read-outs,
// clipboard copy and metafile export. Widgets are found by their object names.
#include "plot/qt/figure.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "../sample_plot.h"
#include "core/text/format.h"

namespace zan {
namespace {

// The owner window of a figure: counts its repaints, as a plot window that replots the
// zoomed area would.
class Owner : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A 404 × 304 figure (drawing area 400 × 300) over 0 … 10 × 0 … 5, zoom armed, with x and y
// read-out fields named "edx" and "edy".
class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.SetSink(&messages);
    owner.resize(500, 400);
    figure = new TFigure(log, &owner);
    figure->setObjectName("fig");
    edx = new QLineEdit(&owner);
    edx->setObjectName("edx");
    edy = new QLineEdit(&owner);
    edy->setObjectName("edy");
    // The y field has a normal colour of its own, to which it must return.
    QPalette yellow = edy->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 0));
    edy->setPalette(yellow);
    figure->SetBounds(0, 0, 404, 304);
    figure->SetReadouts({edx, 8, 3}, {edy, 8, 2});
    figure->SetOwner(&owner);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    figure->SetupAxes(kAxisBottom, kAxisLeft, false, 0, "x [m]", "y [m]", 0, 10, 0, 5);
    figure->ArmZoom();
    area = owner.findChild<TFigure*>("fig")->findChild<QWidget*>("p");
    ASSERT_NE(area, nullptr);
    QApplication::processEvents();
  }

  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(area, (from + to) / 2);
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);
    QApplication::processEvents();
  }

  std::string Expected(double value, int precision, int decimals) {
    return FormatFixed(value, precision, decimals);
  }

  MessageLog log;
  CollectingLogSink messages;
  Owner owner;
  TFigure* figure = nullptr;
  QLineEdit* edx = nullptr;
  QLineEdit* edy = nullptr;
  QWidget* area = nullptr;
};

TEST_F(FigureTest, DrawingAreaIsInsetByTwoPixels) {
  EXPECT_EQ(area->geometry(), QRect(2, 2, 400, 300));
  EXPECT_EQ(figure->Plot().Width(), 400);
  EXPECT_EQ(figure->Plot().Height(), 300);
  EXPECT_EQ(area->cursor().shape(), Qt::CrossCursor);
  figure->SetBounds(10, 20, 204, 154);
  EXPECT_EQ(area->size(), QSize(200, 150));
  EXPECT_EQ(figure->Picture().size(), QSize(200, 150));
  EXPECT_EQ(figure->Plot().Width(), 200);
}

TEST_F(FigureTest, DragOfEightPixelsDoesNotZoom) {
  const int paintsBefore = owner.paints;
  Drag({100, 100}, {108, 108});
  const TFigure::Zoom zoom = figure->ZoomRectangle();
  EXPECT_FALSE(zoom.dragged);
  EXPECT_EQ(owner.paints, paintsBefore);
  // The current range comes back instead.
  EXPECT_DOUBLE_EQ(zoom.xmin, 0);
  EXPECT_DOUBLE_EQ(zoom.xmax, 10);
  EXPECT_DOUBLE_EQ(zoom.ymin, 0);
  EXPECT_DOUBLE_EQ(zoom.ymax, 5);
}

TEST_F(FigureTest, DragOfFiftyPixelsZoomsAndRepaintsTheOwner) {
  const int paintsBefore = owner.paints;
  Drag({100, 100}, {150, 150});
  QTRY_VERIFY(owner.paints > paintsBefore);
  const TFigure::Zoom zoom = figure->ZoomRectangle();
  ASSERT_TRUE(zoom.dragged);
  // World corners of the drag, ordered like the range: the left edge at pixel 100, the
  // right at 150; the top (pixel 100) is the larger y.
  const VPlot& plot = figure->Plot();
  EXPECT_EQ(plot.ToPixelX(zoom.xmin), 100);
  EXPECT_EQ(plot.ToPixelX(zoom.xmax), 150);
  EXPECT_EQ(plot.ToPixelY(zoom.ymax), 100);
  EXPECT_EQ(plot.ToPixelY(zoom.ymin), 150);
  EXPECT_LT(zoom.xmin, zoom.xmax);
  EXPECT_LT(zoom.ymin, zoom.ymax);
  // The owner replots the area: SetupAxes disarms the zoom until armed again.
  figure->SetupAxes(kAxisBottom, kAxisLeft, false, 0, "x", "y", zoom.xmin, zoom.xmax, zoom.ymin, zoom.ymax);
  EXPECT_FALSE(figure->ZoomArmed());
  const int paintsAfter = owner.paints;
  Drag({100, 100}, {200, 200});
  QApplication::processEvents();
  EXPECT_EQ(owner.paints, paintsAfter);
}

TEST_F(FigureTest, DragMustExceedTenPixelsBothWays) {
  struct Case {
    QPoint to;
    bool zooms;
  };
  for (const Case& c : {Case{{110, 160}, false}, Case{{160, 110}, false}, Case{{111, 111}, true},
                        Case{{89, 89}, true}, Case{{90, 40}, false}}) {
    figure->ArmZoom();
    Drag({100, 100}, c.to);
    EXPECT_EQ(figure->ZoomRectangle().dragged, c.zooms) << c.to.x() << "," << c.to.y();
  }
}

TEST_F(FigureTest, WithoutOwnerTheDragIsDropped) {
  figure->SetOwner(nullptr);
  Drag({100, 100}, {200, 200});
  EXPECT_FALSE(figure->ZoomRectangle().dragged);
}

TEST_F(FigureTest, RubberBandShowsWhileDragging) {
  QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, {100, 100});
  QTest::mouseMove(area, {200, 180});
  const QImage during = area->grab().toImage();
  QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, {200, 180});
  const QImage after = area->grab().toImage();
  // Somewhere along the band's top edge (inside the white plot area) a dash is drawn.
  int dark = 0;
  for (int x = 100; x <= 200; ++x) dark += qGray(during.pixel(x, 100)) < 128 ? 1 : 0;
  EXPECT_GT(dark, 20);
  int darkAfter = 0;
  for (int x = 100; x <= 200; ++x) darkAfter += qGray(after.pixel(x, 100)) < 128 ? 1 : 0;
  EXPECT_EQ(darkAfter, 0);
}

TEST_F(FigureTest, ReadoutsFollowTheMouseAndFreezeOnClicks) {
  const VPlot& plot = figure->Plot();
  const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
  QTest::mouseMove(area, {120, 80});
  EXPECT_EQ(edx->text().toStdString(), Expected(plot.ToWorldX(120), 8, 3));
  EXPECT_EQ(edy->text().toStdString(), Expected(plot.ToWorldY(80), 8, 2));
  EXPECT_FALSE(figure->ReadoutsFrozen());

  // A click freezes the fields on the click's coordinates, on the info colour.
  QTest::mouseClick(area, Qt::RightButton, Qt::NoModifier, {200, 150});
  EXPECT_TRUE(figure->ReadoutsFrozen());
  const std::string frozenX = Expected(plot.ToWorldX(200), 8, 3);
  EXPECT_EQ(edx->text().toStdString(), frozenX);
  EXPECT_EQ(edx->palette().color(QPalette::Base), info);
  EXPECT_EQ(edy->palette().color(QPalette::Base), info);
  QTest::mouseMove(area, {300, 60});
  EXPECT_EQ(edx->text().toStdString(), frozenX);

  // The next click unfreezes: normal colour, and the fields follow the mouse again.
  QTest::mouseClick(area, Qt::RightButton, Qt::NoModifier, {250, 100});
  EXPECT_FALSE(figure->ReadoutsFrozen());
  EXPECT_EQ(edy->palette().color(QPalette::Base), QColor(255, 255, 0));
  EXPECT_EQ(edx->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
  QTest::mouseMove(area, {310, 70});
  EXPECT_EQ(edx->text().toStdString(), Expected(plot.ToWorldX(310), 8, 3));
  EXPECT_EQ(edy->text().toStdString(), Expected(plot.ToWorldY(70), 8, 2));
}

TEST_F(FigureTest, DoubleClickCopiesThePictureToTheClipboard) {
  QApplication::clipboard()->clear();
  QTest::mouseDClick(area, Qt::LeftButton, Qt::NoModifier, {50, 50});
  ASSERT_FALSE(messages.lines.empty());
  EXPECT_EQ(messages.lines.back(), "   Picture saved to ClipBoard.");
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), QSize(400, 300));
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), figure->Picture().convertToFormat(QImage::Format_RGB32));
}

TEST_F(FigureTest, MetafileExportAtAScaleFactor) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "zan_plot_qt" / "figure";
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "demo_tuneplot.wmf").string();
  for (const char* ext : {".wmf", ".svg", ".png"}) {
    std::filesystem::remove(std::filesystem::path(name).replace_extension(ext));
  }

  const QImage screenBefore = figure->Picture();
  figure->BeginMetafile(4);
  EXPECT_TRUE(figure->ExportingMetafile());
  EXPECT_EQ(figure->Plot().Width(), 1600);
  test::DrawSamplePlot(figure->Plot());
  // Drawing went to the metafile, not to the screen.
  EXPECT_EQ(figure->Picture(), screenBefore);
  ASSERT_TRUE(figure->EndMetafile(name));
  EXPECT_EQ(messages.lines.back(), "   Picture saved to Metafile " + name);
  for (const char* ext : {".wmf", ".svg", ".png"}) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(name).replace_extension(ext))) << ext;
  }
  // The PNG at print width.
  EXPECT_EQ(QImage(QString::fromStdString((dir / "demo_tuneplot.png").string())).size(), QSize(1600, 1200));

  // Back on the screen at factor 1.
  EXPECT_FALSE(figure->ExportingMetafile());
  EXPECT_EQ(figure->Plot().ResolutionFactor(), 1);
  EXPECT_EQ(figure->Plot().FontFactor(), 1);
  EXPECT_EQ(figure->Plot().Width(), 400);
  test::DrawSamplePlot(figure->Plot());
  EXPECT_NE(figure->Picture(), screenBefore);
}

TEST_F(FigureTest, MetafileThatCannotBeWrittenIsReported) {
  figure->BeginMetafile(2);
  test::DrawSamplePlot(figure->Plot());
  EXPECT_FALSE(figure->EndMetafile("/nonexistent-directory/x.wmf"));
  ASSERT_EQ(messages.lines.size(), 3u);
  EXPECT_EQ(messages.lines[0], " ERROR could not write /nonexistent-directory/x.wmf");
  EXPECT_EQ(figure->Plot().ResolutionFactor(), 1);
  // Ending without a beginning is refused with a message.
  EXPECT_FALSE(figure->EndMetafile("/tmp/never.wmf"));
  EXPECT_EQ(messages.lines.size(), 4u);
}

}  // namespace
}  // namespace zan
