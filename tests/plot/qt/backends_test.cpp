// The Qt back ends against the recording and the metafile: the same small plot drawn on the
// screen canvas, written as SVG and as WMF must show the same primitives. The SVG and WMF
// files are read back and compared primitive by primitive; the screen image is checked at
// the pixels where the recording says something was drawn.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "../primitives.h"
#include "../sample_plot.h"
#include "plot/qt/picture_export.h"
#include "plot/qt/qt_canvas.h"
#include "plot/base/vplot.h"
#include "plot/base/wmf_canvas.h"

namespace zan {
namespace {

using test::FromOps;
using test::MakeSegment;
using test::Primitives;

std::filesystem::path TestDir(const std::string& name) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "zan_plot_qt" / name;
  std::filesystem::create_directories(dir);
  return dir;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the primitives back from an SVG written by Qt's generator: every drawing sits in a
// <g> element whose transform maps it to the picture's coordinates.
Primitives ParseQtSvg(const std::string& svg) {
  Primitives out;
  // A group's body holds no further group (Qt opens one outer group around all of them).
  const std::regex groupRe(R"re(<g ([^>]*)>((?:(?!<g )[\s\S])*?)</g>)re");
  const std::regex matrixRe(R"re(transform="matrix\(([-0-9.e]+),([-0-9.e]+),([-0-9.e]+),([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)\)")re");
  const std::regex polylineRe(R"re(<polyline[^>]* points="([^"]*)")re");
  const std::regex pathRe(R"re(<path[^>]* d="([^"]*)")re");
  const std::regex rectRe(R"re(<rect[^>]* x="([-0-9.]+)" y="([-0-9.]+)" width="([-0-9.]+)" height="([-0-9.]+)")re");
  const std::regex ellipseRe(R"re(<ellipse[^>]* cx="([-0-9.]+)" cy="([-0-9.]+)" rx="([-0-9.]+)" ry="([-0-9.]+)")re");
  const std::regex textRe(R"re(<text[^>]* x="([-0-9.]+)"[^>]*>([^<]*)</text>)re");
  const std::regex pointRe(R"re(([-0-9.]+),([-0-9.]+))re");
  auto points = [&](const std::string& text, auto&& map) {
    std::vector<Point> list;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pointRe); it != std::sregex_iterator(); ++it) {
      list.push_back(map(std::stod((*it)[1]), std::stod((*it)[2])));
    }
    return list;
  };
  for (auto g = std::sregex_iterator(svg.begin(), svg.end(), groupRe); g != std::sregex_iterator(); ++g) {
    const std::string head = (*g)[1];
    const std::string body = (*g)[2];
    double m[6] = {1, 0, 0, 1, 0, 0};
    std::smatch mm;
    if (std::regex_search(head, mm, matrixRe)) {
      for (int i = 0; i < 6; ++i) m[i] = std::stod(mm[i + 1]);
    }
    const bool stroked = head.find("stroke=\"none\"") == std::string::npos;
    auto map = [&](double x, double y) {
      return Point{static_cast<int>(std::lround(m[0] * x + m[2] * y + m[4])),
                   static_cast<int>(std::lround(m[1] * x + m[3] * y + m[5]))};
    };
    for (auto e = std::sregex_iterator(body.begin(), body.end(), polylineRe); e != std::sregex_iterator(); ++e) {
      const auto list = points((*e)[1], map);
      for (std::size_t i = 1; i < list.size(); ++i) out.segments.push_back(MakeSegment(list[i - 1], list[i]));
    }
    for (auto e = std::sregex_iterator(body.begin(), body.end(), pathRe); e != std::sregex_iterator(); ++e) {
      auto list = points((*e)[1], map);  // M p0 L p1 … L p0: a closed polygon
      if (list.size() > 1 && list.back() == list.front()) list.pop_back();
      out.polygons.push_back(list);
    }
    // Outlined boxes were drawn one pixel smaller so that their outline stays inside.
    const int extra = stroked ? 1 : 0;
    for (auto e = std::sregex_iterator(body.begin(), body.end(), rectRe); e != std::sregex_iterator(); ++e) {
      const Point p = map(std::stod((*e)[1]), std::stod((*e)[2]));
      out.rectangles.push_back(Rect{p.x, p.y, p.x + static_cast<int>(std::stod((*e)[3])) + extra,
                                    p.y + static_cast<int>(std::stod((*e)[4])) + extra});
    }
    for (auto e = std::sregex_iterator(body.begin(), body.end(), ellipseRe); e != std::sregex_iterator(); ++e) {
      const double rx = std::stod((*e)[3]);
      const double ry = std::stod((*e)[4]);
      const Point p = map(std::stod((*e)[1]) - rx, std::stod((*e)[2]) - ry);
      out.ellipses.push_back(Rect{p.x, p.y, p.x + static_cast<int>(std::lround(2 * rx)) + extra,
                                  p.y + static_cast<int>(std::lround(2 * ry)) + extra});
    }
    for (auto e = std::sregex_iterator(body.begin(), body.end(), textRe); e != std::sregex_iterator(); ++e) {
      const int angle = static_cast<int>(std::lround(std::atan2(-m[1], m[0]) * 1800 / M_PI));
      out.texts.push_back(test::TextItem{map(std::stod((*e)[1]), 0), (*e)[2], angle});
    }
  }
  std::sort(out.segments.begin(), out.segments.end());
  return out;
}

RecordingCanvas RecordSample() {
  RecordingCanvas recording(QtTextMeasure());
  VPlot plot(recording);
  plot.SetSize(test::kSampleWidth, test::kSampleHeight);
  test::DrawSamplePlot(plot);
  return recording;
}

TEST(QtBackEnds, SvgAndWmfShowTheRecordedPrimitives) {
  const RecordingCanvas recording = RecordSample();
  const Primitives drawn = FromOps(recording.Ops());
  const RecordedPicture picture{recording, test::kSampleWidth, test::kSampleHeight, 1};
  const auto dir = TestDir("agreement");

  ASSERT_TRUE(SaveSvg(picture, (dir / "sample.svg").string()));
  const Primitives svg = ParseQtSvg(ReadFile(dir / "sample.svg"));
  EXPECT_EQ(svg.segments, drawn.segments);
  EXPECT_EQ(svg.polygons, drawn.polygons);
  EXPECT_EQ(svg.ellipses, drawn.ellipses);
  EXPECT_EQ(svg.texts, drawn.texts);
  // Besides the recorded rectangles the SVG holds the boxes behind opaque text.
  for (const Rect& r : drawn.rectangles) {
    EXPECT_NE(std::find(svg.rectangles.begin(), svg.rectangles.end(), r), svg.rectangles.end());
  }

  ASSERT_TRUE(SaveWmf(picture, (dir / "sample.wmf").string()));
  const std::string bytes = ReadFile(dir / "sample.wmf");
  const auto wmf = test::DecodeWmf(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(wmf.error, "");
  EXPECT_EQ(wmf.primitives.segments, drawn.segments);
  EXPECT_EQ(wmf.primitives.polygons, drawn.polygons);
  EXPECT_EQ(wmf.primitives.rectangles, drawn.rectangles);
  EXPECT_EQ(wmf.primitives.ellipses, drawn.ellipses);
  EXPECT_EQ(wmf.primitives.texts, drawn.texts);
}

TEST(QtBackEnds, ScreenCanvasPaintsWhatWasRecorded) {
  // The screen canvas measures text as the recording did, so both lay the plot out alike.
  const RecordingCanvas recording = RecordSample();
  ImageCanvas screen(QSize(test::kSampleWidth, test::kSampleHeight));
  VPlot plot(screen);
  plot.SetSize(test::kSampleWidth, test::kSampleHeight);
  test::DrawSamplePlot(plot);
  const QImage image = screen.Image();
  const Primitives drawn = FromOps(recording.Ops());

  // The plot frame is the first polyline after the clearing: every pixel on it is black
  // (but for its corners, where the red diagonal of the sample ends).
  const auto frame = std::find_if(recording.Ops().begin(), recording.Ops().end(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::Polyline>(op);
  });
  ASSERT_NE(frame, recording.Ops().end());
  const auto& corners = std::get<draw_ops::Polyline>(*frame).points;
  const Point topLeft = corners[0];
  const Point bottomRight = corners[2];
  for (int x = topLeft.x + 1; x < bottomRight.x; x += 7) {
    EXPECT_EQ(image.pixelColor(x, topLeft.y), QColor(Qt::black)) << x;
  }
  // The blue curve, the next polyline, starts on the left edge: its pen covers the frame there.
  const auto curve = std::find_if(frame + 1, recording.Ops().end(), [](const DrawOp& op) {
    return std::holds_alternative<draw_ops::Polyline>(op);
  });
  ASSERT_NE(curve, recording.Ops().end());
  const int curveStart = std::get<draw_ops::Polyline>(*curve).points.front().y;
  for (int y = topLeft.y + 1; y < bottomRight.y; y += 7) {
    if (std::abs(y - curveStart) <= 2) continue;
    EXPECT_EQ(image.pixelColor(topLeft.x, y), QColor(Qt::black)) << y;
  }
  // Filled shapes show their fill colour at their centres: the yellow triangle, the silver
  // rectangle and the cyan ellipse.
  auto centre = [](const std::vector<Point>& points) {
    int x = 0, y = 0;
    for (const Point& p : points) x += p.x, y += p.y;
    return QPoint(x / static_cast<int>(points.size()), y / static_cast<int>(points.size()));
  };
  ASSERT_EQ(drawn.polygons.size(), 2u);
  EXPECT_EQ(image.pixelColor(centre(drawn.polygons[0])), QColor(255, 255, 0));
  EXPECT_EQ(image.pixelColor(centre(drawn.polygons[1])), QColor(192, 192, 192));
  ASSERT_EQ(drawn.ellipses.size(), 1u);
  const Rect e = drawn.ellipses[0];
  EXPECT_EQ(image.pixelColor((e.left + e.right) / 2, (e.top + e.bottom) / 2), QColor(0, 255, 255));
  // Every text has dark pixels inside its box, the turned label inside its turned box.
  for (const auto& t : drawn.texts) {
    const TextExtent size = QtTextMeasure()(Font{"Courier New", t.text == "QF1" ? 12 : 10}, t.text);
    const QRect box = t.angleTenths == 900 ? QRect(t.topLeft.x, t.topLeft.y - size.width, size.height, size.width)
                                           : QRect(t.topLeft.x, t.topLeft.y, size.width, size.height);
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128) ++dark;
      }
    }
    EXPECT_GT(dark, 3) << t.text;
  }
}

TEST(QtBackEnds, BoxesCoverHalfOpenRanges) {
  ImageCanvas canvas(QSize(40, 40));
  canvas.SetPen(Pen{colours::kBlack, PenStyle::kClear, 1});
  canvas.SetBrush(Brush{colours::kRed, BrushStyle::kSolid});
  canvas.DrawRectangle(Rect{10, 10, 20, 20});
  canvas.SetPen(Pen{colours::kBlue, PenStyle::kSolid, 1});
  canvas.SetBrush(Brush{colours::kWhite, BrushStyle::kClear});
  canvas.DrawRectangle(Rect{25, 25, 35, 35});
  const QImage image = canvas.Image();
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(20, 19), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(19, 20), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(25, 30), QColor(Qt::blue));  // outline on the first column
  EXPECT_EQ(image.pixelColor(34, 30), QColor(Qt::blue));  // … and the last one inside
  EXPECT_EQ(image.pixelColor(35, 30), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));  // clear brush: not filled
}

TEST(QtBackEnds, XorRubberBandDrawnTwiceRestoresThePicture) {
  ImageCanvas canvas(QSize(test::kSampleWidth, test::kSampleHeight));
  VPlot plot(canvas);
  plot.SetSize(test::kSampleWidth, test::kSampleHeight);
  test::DrawSamplePlot(plot);
  const QImage before = canvas.Image().copy();
  ASSERT_TRUE(canvas.SupportsXor());
  plot.XorRectangle({40, 30}, {200, 150});
  const QImage once = canvas.Image().copy();
  EXPECT_NE(once, before);
  plot.XorRectangle({200, 150}, {40, 30});
  EXPECT_EQ(canvas.Image(), before);
}

TEST(QtBackEnds, VectorDevicesDoNotClaimXor) {
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  QtCanvas raster(painter);
  EXPECT_TRUE(raster.SupportsXor());
  painter.end();
  const auto dir = TestDir("xor");
  const RecordingCanvas recording = RecordSample();
  // The SVG generator's engine is not a raster one; the export simply skips a rubber band.
  RecordingCanvas withBand = recording;
  withBand.DrawXorRectangle(Rect{1, 1, 50, 50});
  EXPECT_TRUE(SaveSvg({withBand, test::kSampleWidth, test::kSampleHeight, 1}, (dir / "band.svg").string()));
}

TEST(QtBackEnds, MetafileSetWritesWmfSvgAndPrintSizedPng) {
  // The sample drawn at 3 times its size, as a metafile export does.
  RecordingCanvas recording(QtTextMeasure());
  VPlot plot(recording);
  plot.SetSize(test::kSampleWidth, test::kSampleHeight);
  plot.SetResolution(3, 3);
  test::DrawSamplePlot(plot);
  const auto dir = TestDir("set");
  const std::string wmf = (dir / "ring_dynap_xy.wmf").string();
  const ExportResult result =
      ExportMetafileSet({recording, plot.Width(), plot.Height(), 3}, wmf);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.written, (std::vector<std::string>{wmf, (dir / "ring_dynap_xy.svg").string(),
                                                      (dir / "ring_dynap_xy.png").string()}));
  const QImage png((dir / "ring_dynap_xy.png").c_str());
  // Print width, the aspect of the screen picture.
  EXPECT_EQ(png.size(), QSize(1600, 1600 * test::kSampleHeight / test::kSampleWidth));
  const std::string bytes = ReadFile(wmf);
  const auto decoded = test::DecodeWmf(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.primitives.texts, FromOps(recording.Ops()).texts);

  const ExportResult failed = ExportMetafileSet({recording, plot.Width(), plot.Height(), 3},
                                                "/nonexistent-directory/picture.wmf");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.failed.size(), 3u);
  EXPECT_TRUE(failed.written.empty());
}

// A picture recorded at 8 times the screen size draws its lines 8 units wide; its PNG at print
// width must show them at the weight of a screen line scaled to print (2 px at 1600 px for an
// 800 px screen picture), not 8 device pixels thick.
TEST(QtBackEnds, PngKeepsTheLineWeightOfTheScreenPicture) {
  constexpr int kFactor = 8;
  RecordingCanvas recording(QtTextMeasure());
  recording.SetPen(Pen{colours::kBlack, PenStyle::kSolid, kFactor});
  recording.DrawLine({0, 200 * kFactor}, {800 * kFactor, 200 * kFactor});
  const auto path = TestDir("weight") / "line.png";
  ASSERT_TRUE(SavePng({recording, 800 * kFactor, 400 * kFactor, kFactor}, path.string(), kPrintPngWidth));
  const QImage png(QString::fromStdString(path.string()));
  ASSERT_EQ(png.size(), QSize(1600, 800));
  int dark = 0;
  for (int y = 0; y < png.height(); ++y) dark += qGray(png.pixel(800, y)) < 160 ? 1 : 0;
  EXPECT_GE(dark, 1);
  EXPECT_LE(dark, 3);  // 2 px, one more for antialiasing across a pixel edge
  // At its screen size the same line is a screen line, one pixel wide.
  ASSERT_TRUE(SavePng({recording, 800 * kFactor, 400 * kFactor, kFactor}, path.string()));
  const QImage screen(QString::fromStdString(path.string()));
  ASSERT_EQ(screen.size(), QSize(800, 400));
  int screenDark = 0;
  for (int y = 0; y < screen.height(); ++y) screenDark += qGray(screen.pixel(400, y)) < 160 ? 1 : 0;
  EXPECT_GE(screenDark, 1);
  EXPECT_LE(screenDark, 2);  // one pixel, perhaps shared by two rows under antialiasing
}

TEST(QtBackEnds, PdfPageHoldsThePicture) {
  const RecordingCanvas recording = RecordSample();
  const auto path = TestDir("pdf") / "sample.pdf";
  ASSERT_TRUE(SavePdf({recording, test::kSampleWidth, test::kSampleHeight, 1}, path.string()));
  EXPECT_EQ(ReadFile(path).substr(0, 5), "%PDF-");
  EXPECT_FALSE(SavePdf({recording, test::kSampleWidth, test::kSampleHeight, 1},
                       "/nonexistent-directory/sample.pdf"));
}

}  // namespace
}  // namespace zan
