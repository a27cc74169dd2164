/*
 * Turns canvas calls into Windows metafile records, held as 16-bit words in memory until the file
 * is asked for. The setters just store pen, brush and font; a drawing call first brings the file's
 * state into line through the Sync methods, which compare the wanted state with the last written
 * one and emit records where they differ. Drawing records therefore depend on the state records
 * before them, and their order must be kept. Bytes puts the two headers in front of the records
 * and the end record behind them, taking sizes and object counts from totals gathered while
 * recording.
 */
#include "plot/base/wmf_canvas.h"

#include <algorithm>
#include <fstream>

namespace zan {
namespace {

// Record functions of the Windows metafile format.
constexpr std::uint16_t kEof = 0x0000;
constexpr std::uint16_t kSetBkColor = 0x0201;
constexpr std::uint16_t kSetBkMode = 0x0102;
constexpr std::uint16_t kSetMapMode = 0x0103;
constexpr std::uint16_t kSetPolyFillMode = 0x0106;
constexpr std::uint16_t kSetTextAlign = 0x012E;
constexpr std::uint16_t kSetTextColor = 0x0209;
constexpr std::uint16_t kSetWindowOrg = 0x020B;
constexpr std::uint16_t kSetWindowExt = 0x020C;
constexpr std::uint16_t kSelectObject = 0x012D;
constexpr std::uint16_t kDeleteObject = 0x01F0;
constexpr std::uint16_t kCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kCreateFontIndirect = 0x02FB;
constexpr std::uint16_t kMoveTo = 0x0214;
constexpr std::uint16_t kLineTo = 0x0213;
constexpr std::uint16_t kPolyline = 0x0325;
constexpr std::uint16_t kPolygon = 0x0324;
constexpr std::uint16_t kRectangle = 0x041B;
constexpr std::uint16_t kEllipse = 0x0418;
constexpr std::uint16_t kTextOut = 0x0521;

constexpr std::uint16_t kMapModeAnisotropic = 8;
constexpr std::uint16_t kAlternateFill = 1;
constexpr std::uint16_t kTextAlignTopLeft = 0;  // TA_TOP | TA_LEFT | TA_NOUPDATECP
constexpr std::uint16_t kBkTransparent = 1;
constexpr std::uint16_t kBkOpaque = 2;
constexpr std::uint16_t kPenNull = 5;
constexpr std::uint16_t kBrushSolid = 0;
constexpr std::uint16_t kBrushNull = 1;
constexpr std::uint16_t kWeightNormal = 400;
constexpr std::uint16_t kWeightBold = 700;
// Fixed length of the face name field in a font record, including its terminating zero.
constexpr std::size_t kFaceNameBytes = 32;
// Point counts of a poly record are 16-bit; longer lines are split, longer polygons thinned.
constexpr std::size_t kMaxPolyPoints = 16000;
// Stored low word first, this key opens the file and marks it as a placeable metafile.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

// Coordinates beyond the signed 16-bit range stick to its ends instead of wrapping to the opposite
// side: 40000 becomes 32767, while -1 becomes the word 0xFFFF.
std::uint16_t Word(int v) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768, 32767)));
}

// The low word goes first, as for other 32-bit values in the file. Red 255, green 128, blue 0
// gives the words 0x80FF and 0x0000.
void AppendColour(std::vector<std::uint16_t>& params, Rgb c) {
  const std::uint32_t ref = ToStoredBgr(c);  // COLORREF: red, green, blue, 0 in byte order
  params.push_back(static_cast<std::uint16_t>(ref & 0xFFFF));
  params.push_back(static_cast<std::uint16_t>(ref >> 16));
}

// The value after the switch covers a style outside the enumerators, which is drawn solid.
std::uint16_t PenStyleCode(PenStyle style) {
  switch (style) {
    case PenStyle::kSolid: return 0;
    case PenStyle::kDash: return 1;
    case PenStyle::kDot: return 2;
    case PenStyle::kDashDot: return 3;
    case PenStyle::kDashDotDot: return 4;
    case PenStyle::kClear: return kPenNull;
  }
  return 0;
}

// Packs bytes little-endian into words, padding with a zero byte to an even length.
void AppendBytes(std::vector<std::uint16_t>& params, const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[i]);
    // The first byte fills the low half of the word, so "abc" becomes 0x6261 and 0x0063; the
    // caller must store the true byte count where the record needs it.
    const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    params.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
}

}  // namespace

// Each valid character yields exactly one output byte, so the result can later be cut at any
// position without splitting a character. Malformed input does not stop the conversion: the
// offending byte becomes '?' and decoding resumes at the next byte.
std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Length of the UTF-8 sequence from its lead byte; a stray byte counts as one character.
    const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // The mask strips the length marker from the lead byte. The two bytes C3 A9 start with 3, and
    // adding the six bits 0x29 gives 0xE9. For a length of one the value is not used, because ok
    // is false.
    std::uint32_t code = length == 2 ? (c & 0x1Fu) : length == 3 ? (c & 0x0Fu) : (c & 0x07u);
    // The length check comes before the loop so that a sequence cut off at the end of the text is
    // not read past its end.
    bool ok = length > 1 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      ok = (cont & 0xC0) == 0x80;
      code = (code << 6) | (cont & 0x3Fu);
    }
    // Codes 0x80 to 0x9F are refused because code page 1252 assigns other characters to those
    // bytes than Unicode does. The lower limit also turns overlong encodings of ASCII into '?'.
    out.push_back(ok && code >= 0xA0 && code <= 0xFF ? static_cast<char>(code) : '?');
    // A valid sequence is skipped whole and gives one '?' if it has no equivalent; after a broken
    // one, each leftover continuation byte gives its own '?'.
    i += ok ? length : 1;
  }
  return out;
}

// The size is limited to what a signed 16-bit word can hold, and the resolution to an unsigned
// one, with at least 1 for each. The set-up records written here precede all drawing, since they
// fix how later coordinates and text positions are read.
WmfCanvas::WmfCanvas(int width, int height, int unitsPerInch, TextMeasure measure)
    : width_(std::clamp(width, 1, 32767)),
      height_(std::clamp(height, 1, 32767)),
      unitsPerInch_(std::clamp(unitsPerInch, 1, 65535)),
      measure_(std::move(measure)) {
  Record(kSetMapMode, {kMapModeAnisotropic});
  Record(kSetWindowOrg, {0, 0});
  // The extent takes effect in the anisotropic mode selected above, so the map mode has to come
  // first. Height precedes width, because metafile parameters are stored in reverse order of the
  // Windows call.
  Record(kSetWindowExt, {Word(height_), Word(width_)});
  Record(kSetTextAlign, {kTextAlignTopLeft});
  Record(kSetPolyFillMode, {kAlternateFill});
}

// The size counts words, including the three of size and function: a move-to with two parameters
// has size 5. The largest size seen is kept for the metafile header.
void WmfCanvas::Record(std::uint16_t function, const std::vector<std::uint16_t>& params) {
  const auto size = static_cast<std::uint32_t>(3 + params.size());
  records_.push_back(static_cast<std::uint16_t>(size & 0xFFFF));
  records_.push_back(static_cast<std::uint16_t>(size >> 16));
  records_.push_back(function);
  records_.insert(records_.end(), params.begin(), params.end());
  maxRecordWords_ = std::max(maxRecordWords_, size);
}

// A new object takes the lowest free slot of the object table; it is selected, then the
// object it replaces is deleted, which frees that slot for the next one.
void WmfCanvas::SelectNew(ObjectKind kind, std::uint16_t function,
                          const std::vector<std::uint16_t>& params) {
  Record(function, params);
  // A player assigns object numbers itself, by the same lowest-free rule, so this table must
  // mirror it exactly or later selects would name the wrong object. With pen 0 and brush 1 in use,
  // a new pen gets 2 and frees 0, and the next brush gets 0.
  const auto freeSlot = std::find(slotUsed_.begin(), slotUsed_.end(), false);
  const int slot = static_cast<int>(freeSlot - slotUsed_.begin());
  if (freeSlot == slotUsed_.end()) {
    slotUsed_.push_back(true);
  } else {
    *freeSlot = true;
  }
  // Selecting before deleting matters, as an object must not be deleted while it is still
  // selected.
  Record(kSelectObject, {static_cast<std::uint16_t>(slot)});
  const int previous = selected_[kind];
  // A negative value means the stock object is still selected; it has no slot and is not deleted.
  if (previous >= 0) {
    Record(kDeleteObject, {static_cast<std::uint16_t>(previous)});
    slotUsed_[static_cast<std::size_t>(previous)] = false;
  }
  selected_[kind] = slot;
}

// The optional starts empty and so differs from any pen, which makes the first drawing call write
// one. Setting the same pen again, or changing it several times between drawings, adds no extra
// records.
void WmfCanvas::SyncPen() {
  if (writtenPen_ == pen_) return;
  std::vector<std::uint16_t> params{PenStyleCode(pen_.style), Word(pen_.width), 0};
  AppendColour(params, pen_.colour);
  SelectNew(kPenObject, kCreatePenIndirect, params);
  writtenPen_ = pen_;
}

void WmfCanvas::SyncBrush() {
  if (writtenBrush_ == brush_) return;
  // Any style other than solid becomes the null brush, leaving shapes unfilled. The colour is
  // still written, since the record has a fixed layout.
  std::vector<std::uint16_t> params{brush_.style == BrushStyle::kSolid ? kBrushSolid : kBrushNull};
  AppendColour(params, brush_.colour);
  params.push_back(0);  // hatch
  SelectNew(kBrushObject, kCreateBrushIndirect, params);
  writtenBrush_ = brush_;
}

void WmfCanvas::SyncText() {
  if (writtenFont_ != font_) {
    // The height is negated below because Windows reads a negative font height as character
    // height, without the internal leading.
    const int height = FontPixelHeight(font_.pointSize, PixelsPerInch());
    std::vector<std::uint16_t> params{
        Word(-height), 0, Word(font_.angleTenths), Word(font_.angleTenths),
        font_.bold ? kWeightBold : kWeightNormal,
        0,  // italic, underline
        0,  // strike-out, character set ANSI
        0,  // output and clip precision
        0,  // quality, pitch and family
    };
    // At most 31 bytes of the name are kept, so the padding to 32 leaves at least one terminating
    // zero.
    std::string face = Utf8ToWindows1252(font_.name).substr(0, kFaceNameBytes - 1);
    face.resize(kFaceNameBytes, '\0');
    AppendBytes(params, face);
    SelectNew(kFontObject, kCreateFontIndirect, params);
    writtenFont_ = font_;
  }
  if (writtenTextColour_ != font_.colour) {
    std::vector<std::uint16_t> params;
    AppendColour(params, font_.colour);
    Record(kSetTextColor, params);
    writtenTextColour_ = font_.colour;
  }
  // Opaque text fills its box with the brush colour, as the canvas conventions ask.
  const std::uint16_t mode = brush_.style == BrushStyle::kSolid ? kBkOpaque : kBkTransparent;
  if (writtenBkMode_ != mode) {
    Record(kSetBkMode, {mode});
    writtenBkMode_ = mode;
  }
  // The background colour has no effect on transparent text, so it is left unwritten until opaque
  // text needs it.
  if (mode == kBkOpaque && writtenBkColour_ != brush_.colour) {
    std::vector<std::uint16_t> params;
    AppendColour(params, brush_.colour);
    Record(kSetBkColor, params);
    writtenBkColour_ = brush_.colour;
  }
}

void WmfCanvas::DrawLine(Point from, Point to) {
  SyncPen();
  // Moving first makes the line independent of the position left by an earlier one. The parameters
  // are y, then x.
  Record(kMoveTo, {Word(from.y), Word(from.x)});
  Record(kLineTo, {Word(to.y), Word(to.x)});
}

// Callers limit the number of points to kMaxPolyPoints, so the count fits its word. Points here
// are stored x before y, unlike the reversed parameters of the other records.
void WmfCanvas::PolyRecord(std::uint16_t function, std::span<const Point> points) {
  std::vector<std::uint16_t> params{static_cast<std::uint16_t>(points.size())};
  for (const Point& p : points) {
    params.push_back(Word(p.x));
    params.push_back(Word(p.y));
  }
  Record(function, params);
}

void WmfCanvas::DrawPolyline(std::span<const Point> points) {
  if (points.size() < 2) return;
  SyncPen();
  // Consecutive pieces share their end points, so the line stays unbroken.
  for (std::size_t start = 0; start + 1 < points.size(); start += kMaxPolyPoints - 1) {
    // With 16001 points the first record holds indices 0 to 15999 and the second holds 15999 and
    // 16000. Exactly 16000 points need one record.
    PolyRecord(kPolyline, points.subspan(start, std::min(kMaxPolyPoints, points.size() - start)));
  }
}

void WmfCanvas::DrawPolygon(std::span<const Point> points) {
  if (points.size() < 3) return;
  SyncPen();
  SyncBrush();
  if (points.size() <= kMaxPolyPoints) {
    PolyRecord(kPolygon, points);
    return;
  }
  std::vector<Point> thinned;
  // The division rounds up so that the thinned outline stays within the limit: 16001 points give a
  // stride of 2 and leave 8001. A polygon cannot be split like a line, since each piece would be
  // closed and filled on its own.
  const std::size_t stride = (points.size() + kMaxPolyPoints - 1) / kMaxPolyPoints;
  for (std::size_t i = 0; i < points.size(); i += stride) thinned.push_back(points[i]);
  PolyRecord(kPolygon, thinned);
}

// The metafile's rectangle excludes its right and bottom edges, and one more pixel when drawn
// without a pen: passing right and bottom one further makes it cover [left, right) × [top,
// bottom) in both cases.
void WmfCanvas::DrawRectangle(Rect r) {
  SyncPen();
  SyncBrush();
  // A clear pen loses one more pixel at the right and bottom, which this makes up for.
  const int extra = pen_.style == PenStyle::kClear ? 1 : 0;
  Record(kRectangle, {Word(r.bottom + extra), Word(r.right + extra), Word(r.top), Word(r.left)});
}

void WmfCanvas::DrawEllipse(Rect r) {
  SyncPen();
  SyncBrush();
  const int extra = pen_.style == PenStyle::kClear ? 1 : 0;
  Record(kEllipse, {Word(r.bottom + extra), Word(r.right + extra), Word(r.top), Word(r.left)});
}

void WmfCanvas::DrawText(Point topLeft, std::string_view utf8Text) {
  // The cut keeps the byte count within a signed 16-bit word. It is made after the conversion,
  // where one byte is one character.
  const std::string bytes = Utf8ToWindows1252(utf8Text).substr(0, 32000);
  if (bytes.empty()) return;
  SyncText();
  std::vector<std::uint16_t> params{static_cast<std::uint16_t>(bytes.size())};
  AppendBytes(params, bytes);
  // The position follows the padded string, y before x, while the count in front holds the
  // unpadded length.
  params.push_back(Word(topLeft.y));
  params.push_back(Word(topLeft.x));
  Record(kTextOut, params);
}

// Uses the font set last, even if no text has been written with it yet, and adds no record to the
// file.
TextExtent WmfCanvas::MeasureText(std::string_view utf8Text) {
  if (measure_) return measure_(font_, utf8Text);
  return FixedPitchTextExtent(font_, utf8Text, PixelsPerInch());
}

// Builds the file afresh from the records so far and changes nothing, so it may be called between
// drawings and again later.
std::vector<std::uint8_t> WmfCanvas::Bytes() const {
  constexpr std::uint32_t kHeaderWords = 9;
  constexpr std::uint32_t kEofWords = 3;
  // The size in the metafile header counts its own 9 words, the records and the end record, but
  // not the placeable header in front.
  const auto totalWords = static_cast<std::uint32_t>(kHeaderWords + records_.size() + kEofWords);

  std::vector<std::uint16_t> words;
  // Placeable header: key, handle, bounding box, units per inch, reserved, checksum.
  words.push_back(static_cast<std::uint16_t>(kPlaceableKey & 0xFFFF));
  words.push_back(static_cast<std::uint16_t>(kPlaceableKey >> 16));
  words.push_back(0);
  for (int v : {0, 0, width_, height_}) words.push_back(Word(v));
  words.push_back(static_cast<std::uint16_t>(unitsPerInch_));
  words.push_back(0);
  words.push_back(0);
  std::uint16_t checksum = 0;
  // The checksum is the exclusive or of the ten words before it, so it must be computed once they
  // are complete.
  for (std::uint16_t w : words) checksum ^= w;
  words.push_back(checksum);
  // Metafile header: in memory, 9 words, version 3.0, size, objects, largest record.
  const std::uint32_t maxRecord = std::max(maxRecordWords_, kEofWords);
  // The table does not shrink, so its length is the largest number of slots ever needed at once.
  // That is at most four: one per kind, plus a new object before the old one is deleted.
  const auto objects = static_cast<std::uint16_t>(std::max<std::size_t>(slotUsed_.size(), 1));
  for (std::uint16_t w :
       {std::uint16_t{1}, std::uint16_t{kHeaderWords}, std::uint16_t{0x0300},
        static_cast<std::uint16_t>(totalWords & 0xFFFF), static_cast<std::uint16_t>(totalWords >> 16),
        objects, static_cast<std::uint16_t>(maxRecord & 0xFFFF),
        static_cast<std::uint16_t>(maxRecord >> 16), std::uint16_t{0}}) {
    words.push_back(w);
  }
  words.insert(words.end(), records_.begin(), records_.end());
  for (std::uint16_t w : {std::uint16_t{kEofWords}, std::uint16_t{0}, kEof}) words.push_back(w);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * words.size());
  // Bytes are split off by shifting, low byte first, so the file does not depend on the byte order
  // of the machine.
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

bool WmfCanvas::Save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::vector<std::uint8_t> bytes = Bytes();
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings a late write error into the result; left to the destructor, it would go
  // unnoticed.
  return static_cast<bool>(out.flush());
}

}  // namespace zan
