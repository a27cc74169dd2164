// ZAN's own Windows metafile writer: a canvas whose drawing becomes a placeable,
// non-enhanced metafile (.wmf) of 16-bit records, readable by word processors and by
// independent readers such as libwmf.
//
// Records written: the placeable and standard headers, window origin and extent, map mode,
// text alignment (top-left reference point, so that an escapement turns text about its
// top-left corner), background mode and colour, text colour, poly-fill mode, pens, brushes,
// fonts (with escapement) as indirect objects with select and delete, move-to/line-to,
// polyline, polygon, rectangle, ellipse and text-out, and the end-of-file record.
// Coordinates are logical units, one per canvas pixel, limited to the 16-bit range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plot/base/canvas.h"
#include "plot/base/recording_canvas.h"

namespace zan {

class WmfCanvas : public Canvas {
 public:
  // A picture of width × height units; `unitsPerInch` sets its printed size.
  // Text is measured by `measure` when given, else as a fixed-pitch font.
  WmfCanvas(int width, int height, int unitsPerInch = 96, TextMeasure measure = {});

  void SetPen(const Pen& pen) override { pen_ = pen; }
  void SetBrush(const Brush& brush) override { brush_ = brush; }
  void SetFont(const Font& font) override { font_ = font; }
  void DrawLine(Point from, Point to) override;
  void DrawPolyline(std::span<const Point> points) override;
  void DrawPolygon(std::span<const Point> points) override;
  void DrawRectangle(Rect rect) override;
  void DrawEllipse(Rect rect) override;
  void DrawText(Point topLeft, std::string_view utf8Text) override;
  TextExtent MeasureText(std::string_view utf8Text) override;

  // The complete file: placeable header, metafile header, records, end record.
  std::vector<std::uint8_t> Bytes() const;
  // Writes the file; false when it cannot be written.
  bool Save(const std::string& path) const;

 private:
  // The three kinds of drawing object, each held in one slot of the object table.
  enum ObjectKind { kPenObject = 0, kBrushObject = 1, kFontObject = 2 };

  void Record(std::uint16_t function, const std::vector<std::uint16_t>& params);
  void SelectNew(ObjectKind kind, std::uint16_t function, const std::vector<std::uint16_t>& params);
  void SyncPen();
  void SyncBrush();
  void SyncText();
  void PolyRecord(std::uint16_t function, std::span<const Point> points);

  int width_;
  int height_;
  int unitsPerInch_;
  TextMeasure measure_;
  Pen pen_;
  Brush brush_;
  Font font_;
  std::optional<Pen> writtenPen_;
  std::optional<Brush> writtenBrush_;
  std::optional<Font> writtenFont_;
  std::optional<Rgb> writtenTextColour_;
  std::optional<std::uint16_t> writtenBkMode_;
  std::optional<Rgb> writtenBkColour_;
  int selected_[3] = {-1, -1, -1};  // object table slot selected per kind, −1 for the stock object
  std::vector<bool> slotUsed_;
  std::vector<std::uint16_t> records_;  // all records, as 16-bit words
  std::uint32_t maxRecordWords_ = 0;
};

// Text in the 8-bit Western code page of the metafile fonts: ASCII and Latin-1 pass,
// every other character becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8Text);

}  // namespace zan
