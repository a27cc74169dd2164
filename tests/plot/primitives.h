// Test helper: the drawn primitives of a picture in a canonical form (segments sorted and
// oriented, texts with their font angle), from a recording or decoded from a metafile, so
// that different back ends can be compared without pixels.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/base/canvas.h"
#include "plot/base/recording_canvas.h"

namespace zan::test {

struct Segment {
  Point a, b;  // a before b in (x, y) order
  friend auto operator<=>(const Segment& s, const Segment& t) {
    return std::tie(s.a.x, s.a.y, s.b.x, s.b.y) <=> std::tie(t.a.x, t.a.y, t.b.x, t.b.y);
  }
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct TextItem {
  Point topLeft;
  std::string text;
  int angleTenths = 0;
  friend bool operator==(const TextItem&, const TextItem&) = default;
};

struct Primitives {
  std::vector<Segment> segments;  // lines and polyline pieces, sorted
  std::vector<TextItem> texts;    // in drawing order
  std::vector<std::vector<Point>> polygons;
  std::vector<Rect> rectangles;
  std::vector<Rect> ellipses;
};

Segment MakeSegment(Point p, Point q);
Primitives FromOps(const std::vector<DrawOp>& ops);

// Decodes a metafile written by WmfCanvas, checking its structure on the way: placeable key
// and checksum, header, record sizes adding up to the file size, selected objects that
// exist, the end record last. `error` is empty when the file is sound.
struct WmfDecoded {
  std::string error;
  Primitives primitives;
  int records = 0;
};
WmfDecoded DecodeWmf(const std::vector<std::uint8_t>& bytes);

}  // namespace zan::test
