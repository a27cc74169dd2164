/*
 * Renders the model's definitions as text lines and lays finished lines out on numbered pages.
 * ListingForm fixes the order: file header, globals, elements grouped by kind, segments, and the
 * header again. Long text is broken either by explicit continuation lines or by WrapAfter at
 * separators, and values are scaled to their printed units while being formatted. ListingPrintout
 * knows nothing of the model: it takes lines that are already made and gives each a page and a
 * place.
 */
#include "core/expansion/listing_form.h"

#include <algorithm>
#include <string_view>

#include "core/text/format.h"

namespace zan {
namespace {

constexpr std::string_view kBlankLine = " ";
constexpr std::size_t kHeaderNameTail = 70;    // file names of 71 characters or more are cut
// Nine characters plus the ": " after the name make the 11 columns that kContinuation skips, so
// continuation text starts under the kind name; change the two together.
constexpr std::size_t kElementNameWidth = 9;
constexpr std::size_t kOpticsMarkerWidth = 68;
constexpr std::string_view kContinuation = "           ";         // 11 blanks
constexpr std::string_view kMarkerContinuation = "          ";    // 10 blanks

// Only ever lengthens: a name longer than the width is kept whole and pushes the rest of its line
// to the right.
std::string Padded(std::string_view text, std::size_t width) {
  std::string result(text);
  if (result.size() < width) result.append(width - result.size(), ' ');
  return result;
}

std::string WithoutDirectory(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts a text into pieces of at most `width` characters, each ending right after an
// occurrence of `separator` (the separator stays with the piece before the break). A stretch
// without a separator that fits is cut at `width`.
std::vector<std::string> WrapAfter(std::string_view text, std::string_view separator, std::size_t width) {
  std::vector<std::string> pieces;
  // The width must be at least 1, or the loop would cut nothing and never end. With width 5 and
  // separator ", ", the text "a, b, c" gives "a, " and "b, c", because the second separator would
  // end at 6.
  while (text.size() > width) {
    std::size_t cut = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos && at + separator.size() <= width;
         at = text.find(separator, at + 1)) {
      cut = at + separator.size();
    }
    if (cut == 0) cut = width;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  // A cut leaves some text over, since it is at most the width and the text was longer. The second
  // test serves empty input, which gives one empty piece, so front() is valid for callers.
  if (!text.empty() || pieces.empty()) pieces.emplace_back(text);
  return pieces;
}

std::string Degrees(double radians) { return FormatFixed(radians / kDegree, 9, 6); }

std::string LengthItem(const Element& e) { return "L = " + FormatFixed(e.length, 8, 6); }

std::string Apertures(const Element& e) {
  return "Ax = " + FormatFixed(e.apertureX, 5, 2) + ", Ay = " + FormatFixed(e.apertureY, 5, 2);
}

// One element as lines; Next() starts a continuation line of 11 blanks.
class ElementLines {
 public:
  explicit ElementLines(const Element& e)
      : line_(Padded(e.name, kElementNameWidth) + ": " + std::string(Kind(e.kind).name) + ", ") {}
  ElementLines& operator<<(std::string_view text) {
    line_ += text;
    return *this;
  }
  // Refills line_ with blanks, so a case that ends with Next() puts whatever follows on a line of
  // its own.
  void Next() {
    lines_.push_back(std::move(line_));
    line_ = kContinuation;
  }
  // Stores the line in progress, then moves the list out; the object is spent afterwards, so call
  // it once and last.
  std::vector<std::string> Finish() {
    lines_.push_back(std::move(line_));
    return std::move(lines_);
  }
  const std::string& Line() const { return line_; }

 private:
  std::string line_;
  std::vector<std::string> lines_;
};

// The OpticsMarker is one long item list wrapped at its commas.
std::vector<std::string> OpticsMarkerLines(const Element& e, ElementLines& out) {
  const MarkerOptics& o = e.markerOptics;
  auto optics = [](double x) { return FormatFixed(x, 10, 6); };
  // Orbit values are scaled by 1000 to mm and mrad, so 0.0015 prints as 1.500; dpp further down is
  // scaled to percent, 0.01 printing as 1.000.
  auto orbit = [](double x) { return FormatFixed(x * 1000.0, 8, 3); };
  // Everything goes into one line without Next(), because only the current line is read back
  // below; the name and kind from the constructor are wrapped along with the values.
  out << Apertures(e) << ", " << "BetaX = " << optics(o.betax) << ", AlphaX = " << optics(o.alphax) << ", "
      << "BetaY = " << optics(o.betay) << ", AlphaY = " << optics(o.alphay) << ", "
      << "EtaX  = " << optics(o.etax) << ", EtaXP  = " << optics(o.etaxp) << ", "
      << "EtaY  = " << optics(o.etay) << ", EtaYP  = " << optics(o.etayp) << ", "
      << "OrbitX  = " << orbit(o.orbitx) << ", OrbitXP = " << orbit(o.orbitxp) << ", "
      << "OrbitY  = " << orbit(o.orbity) << ", OrbitYP = " << orbit(o.orbityp) << ", "
      << "OrbitDPP = " << FormatFixed(o.dpp * 100.0, 8, 3) << ";";
  std::vector<std::string> lines = WrapAfter(out.Line(), ", ", kOpticsMarkerWidth);
  for (std::size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, kMarkerContinuation);
  return lines;
}

// A case ends its items with ", " because the shared tail after the switch appends the apertures
// and the semicolon. Lines break where Next() is called, not by width, so added items need their
// own Next().
std::vector<std::string> ElementListing(const Element& e) {
  ElementLines out(e);
  auto fixed96 = [](double x) { return FormatFixed(x, 9, 6); };
  auto fringe = [](double x) { return FormatFixed(x, 6, 4); };
  switch (e.kind) {
    case kDrift: out << LengthItem(e) << ", "; break;
    case kQuadrupole: out << LengthItem(e) << ", K = " << fixed96(e.quad.k) << ", "; break;
    case kSolenoid: out << LengthItem(e) << ", K = " << fixed96(e.solenoid.ks) << ", "; break;
    case kBending: {
      const BendingParams& b = e.bend;
      out << LengthItem(e) << ", T = " << Degrees(b.angle) << ", K = " << fixed96(b.k) << ", ";
      out.Next();
      out << "T1 = " << Degrees(b.edge1) << ", T2 = " << Degrees(b.edge2)
          << ", Gap = " << FormatFixed(b.gap * 1000.0, 5, 2) << ", ";
      out.Next();
      out << "K1IN = " << fringe(b.k1in) << ", K1EX = " << fringe(b.k1ex) << ", K2IN = " << fringe(b.k2in) << ", ";
      out.Next();
      out << "K2EX = " << fringe(b.k2ex) << ", ";
      break;
    }
    case kSextupole:
      out << LengthItem(e) << ", K = " << fixed96(e.sext.k) << ", N =" << std::to_string(e.sext.slices) << ", ";
      // Ends the line here so that the apertures stand alone on the continuation line.
      out.Next();
      break;
    case kUndulator: {
      const UndulatorParams& u = e.undulator;
      auto fixed86 = [](double x) { return FormatFixed(x, 8, 6); };
      out << LengthItem(e) << ", Lamb = " << fixed86(u.period) << ", Bmax = " << fixed86(u.bmax) << ", ";
      out.Next();
      out << "F1 = " << fixed86(u.f1) << ", F2 = " << fixed86(u.f2) << ", F3 = " << fixed86(u.f3) << ", ";
      out.Next();
      out << "GAP = " << FormatFixed(u.gap * 1000.0, 8, 3) << ", ";
      break;
    }
    case kSeptum:
      out << LengthItem(e) << ", Angle = " << FormatFixed(e.septum.angle / kDegree, 8, 5)
          << ", Dist = " << FormatFixed(e.septum.dist, 5, 2) << ", ";
      out.Next();
      out << "Thick = " << FormatFixed(e.septum.thick, 5, 2) << ", ";
      break;
    case kKicker: {
      const KickerParams& k = e.kicker;
      auto fixed83 = [](double x) { return FormatFixed(x, 8, 3); };
      // The scales differ: kick and x are multiplied by 1000, t by a million, so a t of 2e-6
      // prints as 2.000.
      out << LengthItem(e) << ", N = " << std::to_string(k.order) << ", " << " K = " << fixed83(k.kick * 1000.0)
          << ", " << " X = " << fixed83(k.x * 1000.0) << ", " << " T = " << fixed83(k.t * 1e6) << ", ";
      break;
    }
    // Returns past the shared tail: the marker's text already holds its apertures and semicolon,
    // and its lines are wrapped instead of broken by Next().
    case kOpticsMarker: return OpticsMarkerLines(e, out);
    case kCombined: {
      const CombinedParams& c = e.combined;
      out << LengthItem(e) << ", T = " << Degrees(c.angle) << ", K = " << fixed96(c.k) << ", M = " << fixed96(c.m)
          << ", ";
      out.Next();
      out << "T1 = " << Degrees(c.edge1) << ", T2 = " << Degrees(c.edge2) << ", K1IN = " << fringe(c.k1in)
          << ", K1EX = " << fringe(c.k1ex) << ", ";
      out.Next();
      out << "Gap = " << FormatFixed(c.gap * 1000.0, 5, 2) << ", N =" << std::to_string(c.slices) << ", ";
      break;
    }
    case kPhotonBeam:
      out << " XL = " << FormatFixed(e.photon.length, 9, 2) << ", Style = " << std::to_string(e.photon.style)
          << ", Snap = " << (e.photon.snap != 0 ? "1" : "0") << ", ";
      out.Next();
      break;
    case kGirder:
      out << " typ = " << std::to_string(e.girder.type) << ", shift = " << FormatFixed(e.girder.shift, 8, 5) << ", ";
      break;
    case kMultipole:
      out << "N = " << std::to_string(e.multipole.order) << ", " << "K = " << FormatAuto(e.multipole.bnl, 12, 8)
          << ", ";
      break;
    case kHCorrector: out << "DXP = " << FormatFixed(e.corrector.kick * 1000.0, 10, 4) << ", "; break;
    case kVCorrector: out << "DYP = " << FormatFixed(e.corrector.kick * 1000.0, 10, 4) << ", "; break;
    default: break;  // Marker, Monitor: the apertures only
  }
  out << Apertures(e) << ";";
  return out.Finish();
}

// The sign precedes the count, so an inverted item CELL repeated three times reads -3*CELL; a
// count of 1 is left out.
std::string SegmentItemText(const SegmentItem& item) {
  std::string text = item.inverted ? "-" : "";
  if (item.repeat > 1) text += std::to_string(item.repeat) + "*";
  return text + item.name;
}

void AppendSegments(const LatticeModel& model, std::vector<std::string>& lines) {
  std::size_t longest = 0;
  for (const Segment& segment : model.segments) longest = std::max(longest, segment.name.size());
  const std::size_t indent = longest + 2;
  // Guards the unsigned subtraction, which would wrap around for a very long name, and keeps the
  // width at 1 or more so that WrapAfter advances.
  const std::size_t width = kListingWidth > indent ? kListingWidth - indent : 1;
  for (const Segment& segment : model.segments) {
    std::string items;
    for (const SegmentItem& item : segment.items) {
      if (!items.empty()) items += ", ";
      items += SegmentItemText(item);
    }
    // Joined with the items' separator, so it can be wrapped onto a later line; a period count of
    // 1 is not printed.
    if (segment.periods > 1) items += ", NPER=" + std::to_string(segment.periods);
    items += ";";
    const std::vector<std::string> pieces = WrapAfter(items, ", ", width);
    lines.push_back(Padded(segment.name, longest + 1) + ": " + pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) lines.push_back(std::string(indent, ' ') + pieces[i]);
  }
}

void AppendGlobals(const LatticeModel& model, std::vector<std::string>& lines) {
  const GlobType& g = model.glob;
  std::string sideFiles;
  if (!model.allocationFile.empty()) sideFiles += "Allocation = " + WithoutDirectory(model.allocationFile) + "; ";
  if (!model.calibrationFile.empty()) sideFiles += "Calibration = " + WithoutDirectory(model.calibrationFile) + "; ";
  if (!sideFiles.empty()) lines.push_back(sideFiles);

  lines.push_back("Energy = " + FormatFixed(g.energy, 10, 6) + ";");
  lines.emplace_back(kBlankLine);
  const TwissValues& t = g.initialOptics.initial;
  auto twiss = [&lines](std::string_view first, double a, std::string_view second, double b) {
    lines.push_back(std::string(first) + FormatFixed(a, 12, 7) + std::string(second) + FormatFixed(b, 12, 7) + ";");
  };
  twiss("    BetaX   = ", t.betax, "; AlphaX  = ", t.alphax);
  twiss("    EtaX    = ", t.etax, "; EtaXP   = ", t.etaxp);
  twiss("    BetaY   = ", t.betay, "; AlphaY  = ", t.alphay);
  twiss("    EtaY    = ", t.etay, "; EtaYP   = ", t.etayp);
  const OrbitValues& o = g.initialOptics.orbitInitial;
  // Printed as stored, in m and rad with ten decimals, unlike the OpticsMarker's mm and mrad.
  auto orbit = [](double x) { return FormatFixed(x, 12, 10); };
  lines.push_back("    OrbitX  = " + orbit(o.x) + "; OrbitXP = " + orbit(o.xp) + ";");
  lines.push_back("    OrbitY  = " + orbit(o.y) + "; OrbitYP = " + orbit(o.yp) + ";");
  lines.push_back("    OrbitDPP= " + orbit(g.initialOptics.dpp) + ";");
}

}  // namespace

std::vector<std::string> ListingForm(const LatticeModel& model) {
  std::vector<std::string> lines;
  const std::string& file = model.latticeFileName;
  // A name of 70 characters stays whole; a longer one keeps its last 70 behind two dots, 74
  // characters with the braces. Cutting the front preserves the file name rather than the leading
  // directories.
  const std::string header =
      "{" + (file.size() > kHeaderNameTail ? ".." + file.substr(file.size() - kHeaderNameTail) : file) + "}";
  lines.push_back(header);
  lines.emplace_back(kBlankLine);
  lines.emplace_back("{----- Global parameters (units: GeV, m, rad) -------------------------------}");
  lines.emplace_back(kBlankLine);

  if (!model.glob.title.empty()) {
    // The com markers are wrapped with the title, so they count toward the width and the closing
    // one may land on a later line.
    for (std::string& piece : WrapAfter("{com " + model.glob.title + " com}", " ", kListingWidth)) {
      lines.push_back(std::move(piece));
    }
    lines.emplace_back(kBlankLine);
  }
  AppendGlobals(model, lines);

  lines.emplace_back(kBlankLine);
  lines.emplace_back("{----- Table of elements (units: m, m^-2, deg, T; mm, mrad) ---------------- }");
  lines.emplace_back("{      Conventions: Quadrupole: k>0 horizontally focusing                    }");
  lines.emplace_back("{                   Sextupole : k=m*l, m:=Bpoletip/r^2/(B*rho)               }");
  lines.emplace_back(kBlankLine);
  // One pass per kind groups the table by kind number and keeps definition order within a kind.
  // Reading definedElements leaves out the instances that the lattice expansion makes.
  for (int kind = 0; kind < kKindCount; ++kind) {
    for (const Element& element : model.definedElements) {
      if (element.kind != kind) continue;
      for (std::string& line : ElementListing(element)) lines.push_back(std::move(line));
    }
  }

  lines.emplace_back(kBlankLine);
  lines.emplace_back("{----- Table of segments ----------------------------------------------------}");
  lines.emplace_back(kBlankLine);
  AppendSegments(model, lines);
  lines.emplace_back(kBlankLine);
  lines.push_back(header);
  return lines;
}

std::vector<PrintedText> ListingPrintout(const std::vector<std::string>& lines, std::string_view fileName) {
  constexpr double kLeftMm = 20.0;
  constexpr double kTopMm = 15.0;
  constexpr int kFirstLineSlot = 2;  // the slots of a page's lines are 2..62, 4 mm apart
  std::vector<PrintedText> printout;
  for (std::size_t first = 0; first < lines.size(); first += kListingLinesPerPage) {
    const int page = static_cast<int>(first / kListingLinesPerPage) + 1;
    printout.push_back({page, kLeftMm, kTopMm, true, std::string(fileName) + "   page " + std::to_string(page)});
    const std::size_t last = std::min(lines.size(), first + kListingLinesPerPage);
    for (std::size_t i = first; i < last; ++i) {
      const int slot = kFirstLineSlot + static_cast<int>(i - first);
      // The page heading takes slot 0 and slot 1 stays empty. At the 4 mm pitch the first line
      // lies at 15 + 2 * 4 = 23 mm and the last at 15 + 62 * 4 = 263 mm.
      printout.push_back({page, kLeftMm, kTopMm + slot * kListingFontHeightMm, false, lines[i]});
    }
  }
  return printout;
}

}  // namespace zan
