// ZAN's Windows metafile writer: structure, agreement with what was drawn, object table,
// limits, text encoding, and an independent reader (libwmf's wmf2svg) that must convert our
// files and find the same lines and texts.
#include "plot/base/wmf_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "plot/base/recording_canvas.h"
#include "plot/base/vplot.h"
#include "../primitives.h"
#include "../sample_plot.h"

namespace zan {
namespace {

using test::DecodeWmf;
using test::FromOps;

RecordingCanvas RecordSample() {
  RecordingCanvas recording;
  VPlot plot(recording);
  plot.SetSize(test::kSampleWidth, test::kSampleHeight);
  test::DrawSamplePlot(plot);
  return recording;
}

TEST(WmfCanvas, FileDecodesToTheDrawnPrimitives) {
  const RecordingCanvas recording = RecordSample();
  WmfCanvas wmf(test::kSampleWidth, test::kSampleHeight);
  recording.Replay(wmf);
  const auto decoded = DecodeWmf(wmf.Bytes());
  ASSERT_EQ(decoded.error, "");
  const auto drawn = FromOps(recording.Ops());
  EXPECT_EQ(decoded.primitives.segments, drawn.segments);
  EXPECT_EQ(decoded.primitives.texts, drawn.texts);
  EXPECT_EQ(decoded.primitives.polygons, drawn.polygons);
  EXPECT_EQ(decoded.primitives.rectangles, drawn.rectangles);
  EXPECT_EQ(decoded.primitives.ellipses, drawn.ellipses);
  // The sample has a turned axis label and an exponent mark.
  EXPECT_TRUE(std::any_of(drawn.texts.begin(), drawn.texts.end(),
                          [](const test::TextItem& t) { return t.angleTenths == 900 && t.text == "beta [m]"; }));
  EXPECT_TRUE(std::any_of(drawn.texts.begin(), drawn.texts.end(),
                          [](const test::TextItem& t) { return t.text == "xE3"; }));
}

TEST(WmfCanvas, PlaceableHeaderCarriesSizeAndResolution) {
  WmfCanvas wmf(640, 480, 768);
  const auto bytes = wmf.Bytes();
  ASSERT_GE(bytes.size(), 22u);
  auto word = [&](std::size_t i) { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  EXPECT_EQ(word(0), 0xCDD7);
  EXPECT_EQ(word(1), 0x9AC6);
  EXPECT_EQ(word(5), 640);  // bounding box right
  EXPECT_EQ(word(6), 480);  // bounding box bottom
  EXPECT_EQ(word(7), 768);  // units per inch
  EXPECT_EQ(DecodeWmf(bytes).error, "");
}

TEST(WmfCanvas, ObjectTableStaysSmallOverManyPenChanges) {
  WmfCanvas wmf(100, 100);
  for (int i = 0; i < 1000; ++i) {
    wmf.SetPen(Pen{Rgb{static_cast<std::uint8_t>(i % 256), 0, 0}, PenStyle::kSolid, 1 + i % 3});
    wmf.SetBrush(Brush{Rgb{0, static_cast<std::uint8_t>(i % 256), 0}, BrushStyle::kSolid});
    wmf.DrawRectangle(Rect{i % 50, 0, 60, 60});
  }
  const auto bytes = wmf.Bytes();
  const auto decoded = DecodeWmf(bytes);
  ASSERT_EQ(decoded.error, "");
  // Each new object replaces the one before it: two slots per kind at most.
  EXPECT_LE(bytes[2 * (11 + 5)], 4);
  EXPECT_EQ(decoded.primitives.rectangles.size(), 1000u);
}

TEST(WmfCanvas, UnchangedStateWritesNoNewObjects) {
  WmfCanvas a(100, 100);
  a.DrawLine({0, 0}, {10, 10});
  WmfCanvas b(100, 100);
  for (int i = 0; i < 5; ++i) b.SetPen(Pen{});
  b.DrawLine({0, 0}, {10, 10});
  EXPECT_EQ(a.Bytes(), b.Bytes());
}

TEST(WmfCanvas, CoordinatesAreLimitedToSixteenBits) {
  WmfCanvas wmf(100, 100);
  wmf.DrawLine({100000, -100000}, {5, 5});
  const auto decoded = DecodeWmf(wmf.Bytes());
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.primitives.segments.size(), 1u);
  EXPECT_EQ(decoded.primitives.segments[0], test::MakeSegment({32767, -32768}, {5, 5}));
}

TEST(WmfCanvas, LongPolylinesAreSplitWithoutGaps) {
  WmfCanvas wmf(1000, 1000);
  std::vector<Point> points;
  for (int i = 0; i < 40000; ++i) points.push_back({i % 1000, i / 40});
  wmf.DrawPolyline(points);
  const auto decoded = DecodeWmf(wmf.Bytes());
  ASSERT_EQ(decoded.error, "");
  std::vector<test::Segment> expected;
  for (std::size_t i = 1; i < points.size(); ++i) expected.push_back(test::MakeSegment(points[i - 1], points[i]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(decoded.primitives.segments, expected);
}

TEST(WmfCanvas, TextInTheWesternCodePage) {
  EXPECT_EQ(Utf8ToWindows1252("beta [m]"), "beta [m]");
  EXPECT_EQ(Utf8ToWindows1252("\xC2\xB5m"), "\xB5m");           // µ
  EXPECT_EQ(Utf8ToWindows1252("\xC3\xA9t\xC3\xA9"), "\xE9t\xE9");  // été
  EXPECT_EQ(Utf8ToWindows1252("\xCE\xB2x"), "?x");                // β has no place
  EXPECT_EQ(Utf8ToWindows1252("\xE2\x82\xAC"), "?");              // €
  EXPECT_EQ(Utf8ToWindows1252("a\xFF" "b"), "a?b");              // stray byte
  EXPECT_EQ(Utf8ToWindows1252("a\xC2"), "a?");                   // cut sequence
  EXPECT_EQ(Utf8ToWindows1252("\xC2\x41"), "?A");                // bad continuation
}

TEST(WmfCanvas, SaveReportsAnUnwritablePath) {
  WmfCanvas wmf(10, 10);
  EXPECT_FALSE(wmf.Save("/nonexistent-directory/picture.wmf"));
}

// --- An independent reader -------------------------------------------------------------

std::filesystem::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const auto candidate = std::filesystem::path(dir) / program;
    if (!dir.empty() && std::filesystem::exists(candidate)) return candidate;
  }
  return {};
}

struct SvgLine {
  double x1, y1, x2, y2;
};

TEST(WmfCanvas, LibwmfConvertsOurFileWithTheSameLinesAndTexts) {
  const auto wmf2svg = FindOnPath("wmf2svg");
  if (wmf2svg.empty()) GTEST_SKIP() << "wmf2svg (Debian package libwmf-bin) is not installed";

  // A picture of lines and texts only, so every line of ours is one <line> element there.
  RecordingCanvas recording;
  VPlot plot(recording);
  plot.SetSize(test::kSampleWidth, test::kSampleHeight);
  AxesSetup setup;
  setup.xLabel = "s [m]";
  setup.yLabel = "beta [m]";
  setup.range = {0, 3, 0, 6e-4};
  plot.SetupAxes(setup);
  plot.SetPenColour(colours::kRed);
  plot.Line(0, 0, 3, 6e-4);
  WmfCanvas wmf(test::kSampleWidth, test::kSampleHeight);
  recording.Replay(wmf);

  const auto dir = std::filesystem::path(::testing::TempDir()) / "zan_wmf_reader";
  std::filesystem::create_directories(dir);
  const auto in = dir / "picture.wmf";
  const auto out = dir / "picture.svg";
  ASSERT_TRUE(wmf.Save(in.string()));
  std::filesystem::remove(out);
  const std::string command =
      "'" + wmf2svg.string() + "' -o '" + out.string() + "' '" + in.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(out);
  ASSERT_TRUE(file) << "wmf2svg wrote no file";
  const std::string svg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  // Texts, in drawing order, and the turned axis label as a 90° rotation.
  const auto drawn = FromOps(recording.Ops());
  std::vector<std::string> texts;
  const std::regex textRe(R"re(<text[^>]*transform="matrix\(([-0-9.]+) ([-0-9.]+)[^"]*"\s*>([^<]*)</text>)re");
  bool turnedLabel = false;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), textRe); it != std::sregex_iterator(); ++it) {
    texts.push_back((*it)[3]);
    if ((*it)[3] == "beta [m]") turnedLabel = std::stod((*it)[1]) == 0.0 && std::stod((*it)[2]) == -1.0;
  }
  std::vector<std::string> expectedTexts;
  for (const auto& t : drawn.texts) expectedTexts.push_back(t.text);
  EXPECT_EQ(texts, expectedTexts);
  EXPECT_TRUE(turnedLabel);

  // Lines: the reader maps our units linearly onto its own; find that map from our first
  // line (the bottom axis) and check every other line against it.
  std::vector<SvgLine> lines;
  const std::regex lineRe(R"re(<line x1="([-0-9.]+)" y1="([-0-9.]+)" x2="([-0-9.]+)" y2="([-0-9.]+)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), lineRe); it != std::sregex_iterator(); ++it) {
    lines.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  std::vector<std::pair<Point, Point>> ours;
  for (const DrawOp& op : recording.Ops()) {
    if (const auto* line = std::get_if<draw_ops::Line>(&op)) ours.push_back({line->from, line->to});
  }
  ASSERT_EQ(lines.size(), ours.size());
  ASSERT_GE(ours.size(), 3u);
  // Scale from the horizontal extent of line 0 and the vertical extent of a tick mark.
  const double kx = (lines[0].x2 - lines[0].x1) / (ours[0].second.x - ours[0].first.x);
  const double bx = lines[0].x1 - kx * ours[0].first.x;
  const double ky = (lines[1].y2 - lines[1].y1) / (ours[1].second.y - ours[1].first.y);
  const double by = lines[1].y1 - ky * ours[1].first.y;
  // The reader writes 6 decimals from single-precision arithmetic: 1e-2 of a unit is far
  // above that noise and far below one unit, which a misplaced point would be off by.
  constexpr double kTolerance = 1e-2;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(lines[i].x1, bx + kx * ours[i].first.x, kTolerance) << i;
    EXPECT_NEAR(lines[i].y1, by + ky * ours[i].first.y, kTolerance) << i;
    EXPECT_NEAR(lines[i].x2, bx + kx * ours[i].second.x, kTolerance) << i;
    EXPECT_NEAR(lines[i].y2, by + ky * ours[i].second.y, kTolerance) << i;
  }
  // The red diagonal is drawn in red.
  EXPECT_NE(svg.find("stroke:red"), std::string::npos);
}

}  // namespace
}  // namespace zan
