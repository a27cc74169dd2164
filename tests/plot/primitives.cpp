/*
 * Reduces a picture to plain lists of shapes and texts, so that drawings from different sources
 * can be compared with ==. One path walks recorded drawing operations, the other checks and
 * decodes the bytes of a metafile. Both orient every segment the same way and sort the segments at
 * the end, while the other lists keep drawing order. Both also carry the current font angle
 * forward, because a text does not hold its own.
 */
#include "primitives.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <type_traits>
#include <variant>

namespace zan::test {

// The smaller x comes first, and y decides when x is equal: (5,2) to (1,9) is stored as (1,9) to
// (5,2), so the drawing direction does not matter.
Segment MakeSegment(Point p, Point q) {
  return std::tie(p.x, p.y) <= std::tie(q.x, q.y) ? Segment{p, q} : Segment{q, p};
}

Primitives FromOps(const std::vector<DrawOp>& ops) {
  Primitives out;
  int angle = 0;
  for (const DrawOp& op : ops) {
    std::visit(
        [&](const auto& o) {
          using T = std::decay_t<decltype(o)>;
          if constexpr (std::is_same_v<T, draw_ops::SetFont>) {
            angle = o.font.angleTenths;
          } else if constexpr (std::is_same_v<T, draw_ops::Line>) {
            out.segments.push_back(MakeSegment(o.from, o.to));
          } else if constexpr (std::is_same_v<T, draw_ops::Polyline>) {
            // Starting at 1 pairs each point with the one before it: four points give three
            // segments, and an empty or single-point polyline gives none.
            for (std::size_t i = 1; i < o.points.size(); ++i) {
              out.segments.push_back(MakeSegment(o.points[i - 1], o.points[i]));
            }
          } else if constexpr (std::is_same_v<T, draw_ops::Polygon>) {
            out.polygons.push_back(o.points);
          } else if constexpr (std::is_same_v<T, draw_ops::Rectangle>) {
            out.rectangles.push_back(o.rect);
          } else if constexpr (std::is_same_v<T, draw_ops::Ellipse>) {
            out.ellipses.push_back(o.rect);
          } else if constexpr (std::is_same_v<T, draw_ops::Text>) {
            out.texts.push_back(TextItem{o.topLeft, o.text, angle});
          }
        },
        op);
  }
  std::sort(out.segments.begin(), out.segments.end());
  return out;
}

namespace {

// Reads the file as 16-bit words, low byte first. It keeps a reference, so the bytes must outlive
// it, and only Has checks the range.
class WordReader {
 public:
  explicit WordReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Has(std::size_t wordIndex) const { return 2 * wordIndex + 1 < bytes_.size(); }
  std::uint16_t U(std::size_t wordIndex) const {
    return static_cast<std::uint16_t>(bytes_[2 * wordIndex] | (bytes_[2 * wordIndex + 1] << 8));
  }
  // Coordinates and angles are signed: 0xFFFF reads as -1.
  int S(std::size_t wordIndex) const { return static_cast<std::int16_t>(U(wordIndex)); }
  std::uint32_t U32(std::size_t wordIndex) const { return U(wordIndex) | (std::uint32_t{U(wordIndex + 1)} << 16); }
  std::uint8_t Byte(std::size_t byteIndex) const { return bytes_[byteIndex]; }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

struct ObjectState {
  int kind = -1;  // 0 pen, 1 brush, 2 font
  int penStyle = 0;
  int angle = 0;
};

}  // namespace

WmfDecoded DecodeWmf(const std::vector<std::uint8_t>& bytes) {
  WmfDecoded d;
  const WordReader w(bytes);
  // The minimum is 11 words of placeable header, 9 of standard header and 3 for the end record, 46
  // bytes in all. Testing it first keeps the fixed header reads below in range.
  if (bytes.size() % 2 != 0 || bytes.size() < 2 * (11 + 9 + 3)) {
    d.error = "file too short or odd";
    return d;
  }
  if (w.U32(0) != 0x9AC6CDD7u) {
    d.error = "no placeable key";
    return d;
  }
  // The checksum is the XOR of the first ten words and is stored in the eleventh.
  std::uint16_t checksum = 0;
  for (std::size_t i = 0; i < 10; ++i) checksum ^= w.U(i);
  if (checksum != w.U(10)) {
    d.error = "bad placeable checksum";
    return d;
  }
  const std::size_t h = 11;  // standard header after the placeable one
  if (w.U(h) != 1 || w.U(h + 1) != 9 || w.U(h + 2) != 0x0300) {
    d.error = "bad metafile header";
    return d;
  }
  const std::uint32_t totalWords = w.U32(h + 3);
  // The announced size leaves out the 11 placeable words: a 46-byte file must announce 12, as 2 *
  // (11 + 12) = 46.
  if (2 * (h + totalWords) != bytes.size()) {
    d.error = "header size does not match the file";
    return d;
  }
  const int objectCount = w.U(h + 5);
  const std::uint32_t maxRecord = w.U32(h + 6);

  std::map<int, ObjectState> table;
  ObjectState pen{0, 0, 0};
  int fontAngle = 0;
  Point cursor;
  std::size_t at = h + 9;
  bool sawEof = false;
  while (w.Has(at)) {
    const std::uint32_t size = w.U32(at);
    const std::uint16_t function = w.U(at + 2);
    // A record holds at least its two size words and its function word. Refusing less than 3 also
    // ensures that the loop moves forward.
    if (size < 3 || size > maxRecord || !w.Has(at + size - 1)) {
      d.error = "bad record size at word " + std::to_string(at);
      return d;
    }
    ++d.records;
    const std::size_t p = at + 3;  // first parameter word
    // Records do not name the slot they create; an object takes the lowest free one, so a deleted
    // slot is used again. An error set here ends the decoding only after the switch.
    auto newObject = [&](ObjectState state) {
      int slot = 0;
      while (table.count(slot)) ++slot;
      if (slot >= objectCount) d.error = "more objects than the header announces";
      table[slot] = state;
    };
    switch (function) {
      case 0x0000:
        sawEof = true;
        break;
      case 0x02FA: newObject({0, w.U(p), 0}); break;
      case 0x02FC: newObject({1, 0, 0}); break;
      case 0x02FB: newObject({2, 0, w.S(p + 2)}); break;
      case 0x012D: {
        const auto it = table.find(w.U(p));
        if (it == table.end()) {
          d.error = "select of a missing object";
          return d;
        }
        // The state is copied, so deleting the table entry later leaves the current pen unchanged.
        // Selecting a brush has no effect on the result.
        if (it->second.kind == 0) pen = it->second;
        if (it->second.kind == 2) fontAngle = it->second.angle;
        break;
      }
      case 0x01F0:
        if (table.erase(w.U(p)) == 0) {
          d.error = "delete of a missing object";
          return d;
        }
        break;
      // Position and line records store y before x.
      case 0x0214: cursor = {w.S(p + 1), w.S(p)}; break;
      case 0x0213: {
        const Point to{w.S(p + 1), w.S(p)};
        d.primitives.segments.push_back(MakeSegment(cursor, to));
        cursor = to;
        break;
      }
      case 0x0325:
      case 0x0324: {
        const int n = w.U(p);
        // Three leading words, one count and two words per point: a triangle must have size 10.
        // Here x comes before y.
        if (3u + 1u + 2u * static_cast<unsigned>(n) != size) {
          d.error = "poly record size";
          return d;
        }
        std::vector<Point> points;
        for (int i = 0; i < n; ++i) points.push_back({w.S(p + 1 + 2 * i), w.S(p + 2 + 2 * i)});
        if (function == 0x0324) {
          d.primitives.polygons.push_back(points);
        } else {
          for (std::size_t i = 1; i < points.size(); ++i) {
            d.primitives.segments.push_back(MakeSegment(points[i - 1], points[i]));
          }
        }
        break;
      }
      case 0x041B:
      case 0x0418: {
        // Right and bottom were written one further when drawn without a pen.
        const int extra = pen.penStyle == 5 ? 1 : 0;
        // The parameters run bottom, right, top, left, the reverse of Rect's order. With pen style
        // 5 a stored right edge of 21 becomes 20.
        const Rect r{w.S(p + 3), w.S(p + 2), w.S(p + 1) - extra, w.S(p) - extra};
        (function == 0x041B ? d.primitives.rectangles : d.primitives.ellipses).push_back(r);
        break;
      }
      case 0x0521: {
        const int n = w.U(p);
        std::string text;
        for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(w.Byte(2 * (p + 1) + i)));
        // Characters are packed two to a word and padded to a full one: three take two words, so y
        // is at p + 3 and x follows it.
        const std::size_t after = p + 1 + (n + 1) / 2;
        d.primitives.texts.push_back(TextItem{{w.S(after + 1), w.S(after)}, text, fontAngle});
        break;
      }
      // Other records are counted and skipped by their size.
      default:
        break;
    }
    if (!d.error.empty()) return d;
    at += size;
    if (sawEof) break;
  }
  // The position has already moved past the end record, so it must now equal the file length.
  if (!sawEof || 2 * at != bytes.size()) d.error = "end record missing or not last";
  std::sort(d.primitives.segments.begin(), d.primitives.segments.end());
  return d;
}

}  // namespace zan::test
