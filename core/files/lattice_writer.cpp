/*
 * Writes a LatticeModel as text in the program's own lattice format or as an export for Tracy-2,
 * elegant, MAD-X or Bmad. One Generator does the work for one call: Run emits the sections in a
 * fixed order, and their lines go through Statement, Comment and Blank into a LineAppender. The
 * Dialect supplies punctuation and switches, while differences in content are chosen by format in
 * the section methods. Elements has to run before Segments, because it starts the list of mirrored
 * bends that the segment lines are built from. Diagnostics go to a separate sink and never into
 * the text.
 */
#include "core/files/lattice_writer.h"

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <vector>

#include "core/files/export_inversion.h"
#include "core/text/format.h"
#include "core/files/lattice_writer_elements.h"
#include "core/files/lattice_writer_lines.h"

namespace zan {
namespace {

// A file name that long or longer is shown by its end in the header comment.
constexpr size_t kHeaderNameLimit = 71;
// A name of 70 characters is shown whole; one of 71 becomes ".." plus its last 70, which keeps the
// file name itself visible when the path is long.
constexpr size_t kHeaderNameTail = 70;

// Pads with blanks but never cuts: a name longer than `width` comes back unchanged, so a narrow
// column costs only the alignment.
std::string Padded(std::string_view name, size_t width) {
  std::string out(name);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// Works for any record type with a string member `name`, and gives 0 for an empty list.
template <class T>
size_t LongestName(const std::vector<T>& records) {
  size_t longest = 0;
  for (const T& r : records) longest = std::max(longest, r.name.size());
  return longest;
}

// Keeps references to the model and the sink, so both must outlive it. It is meant for a single
// Run, which takes the text out of `out_` at the end.
class Generator {
 public:
  // `out_` is built from `d_.continuation`, which works because `d_` is declared before `out_`:
  // members are initialised in the order of declaration, not in the order of this list.
  Generator(const LatticeModel& model, LatticeFormat format, const LineSink& diagnostics)
      : model_(model), d_(DialectOf(format)), diagnostics_(diagnostics),
        out_(d_.continuation) {}

  std::string Run() {
    Header();
    Title();
    Blank();
    Globals();
    Blank();
    Comment("----- Variables ----------------------------------------------------");
    Blank();
    Variables();
    Blank();
    Comment("----- Table of elements ----------------------------------------------------");
    Blank();
    Elements();
    Blank();
    Comment("----- Table of segments ----------------------------------------------------");
    Blank();
    Segments();
    Trailer();
    Blank();
    Header();
    return out_.Take();
  }

 private:
  bool Is(LatticeFormat format) const { return d_.format == format; }

  // Adds the dialect's end mark, so callers pass text without a closing one.
  void Statement(std::string_view text) {
    std::string line(text);
    line += d_.statementEnd;
    out_.Append(line);
  }
  void Comment(std::string_view text) {
    std::string line(d_.commentStart);
    line.append(text).append(d_.commentEnd);
    out_.Append(line);
  }
  void Blank() { out_.Append(d_.blankLine); }
  // An empty sink is allowed; the messages are then dropped.
  void Diagnostic(const std::string& line) const {
    if (diagnostics_) diagnostics_(line);
  }

  void Header() {
    const std::string& name = model_.latticeFileName;
    if (name.size() >= kHeaderNameLimit) {
      Comment(".." + name.substr(name.size() - kHeaderNameTail));
    } else {
      Comment(name);
    }
  }

  // The title, word-wrapped, in one comment. Where a comment ends at the line break, each
  // title line gets its own comment start, so that no line of the title becomes input.
  void Title() {
    const std::string& title = model_.glob.title;
    if (title.empty()) return;
    const std::string wrapped = WrapTitle(title);
    if (Is(LatticeFormat::kZan)) {
      // The "com" pair is what ReadTitleComment searches for, and the single blanks inside it are
      // the ones it strips, so the title survives writing and reading back.
      Comment("com " + wrapped + " com");
    } else if (!d_.commentEndsAtLineBreak) {
      Comment(wrapped);
    } else {
      std::string_view rest = wrapped;
      // Each pass writes the text up to a line break and skips both of its characters. The piece
      // after the last break is left for the call below the loop, so "A\r\nB" gives two comments
      // and a title without breaks gives one.
      for (size_t cut; (cut = rest.find("\r\n")) != std::string_view::npos;) {
        Comment(rest.substr(0, cut));
        rest.remove_prefix(cut + 2);
      }
      Comment(rest);
    }
  }

  // A side file named in the lattice, as the lattice file gives it: relative to the working
  // directory.
  std::string SideFileName(const std::string& path) const {
    const std::string& dir = model_.workingDirectory;
    // The path must be strictly longer than the directory, so that the remainder is never empty.
    // With the directory "/a/b/", the path "/a/b/c.txt" gives "c.txt".
    if (!dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0) {
      return path.substr(dir.size());
    }
    // A path that does not begin with the working directory is reduced to its bare file name.
    return std::filesystem::path(path).filename().string();
  }

  void Globals() {
    const GlobType& g = model_.glob;
    const std::string energy = FixedNumber(d_, g.energy, 10, 6);
    switch (d_.format) {
      case LatticeFormat::kZan: {
        if (!model_.allocationFile.empty()) {
          Statement("Allocation  = " + SideFileName(model_.allocationFile));
        }
        if (!model_.calibrationFile.empty()) {
          Statement("Calibration = " + SideFileName(model_.calibrationFile));
        }
        Blank();
        Statement("Energy = " + energy);
        Blank();
        // The initial optics are written only in the program's own format; the export branches
        // leave them out.
        const TwissValues& t = g.initialOptics.initial;
        // Puts two statements on one line. The text in `k2` begins with the ";" that closes the
        // first, and Statement closes the second.
        auto pair = [&](std::string_view k1, double v1, std::string_view k2, double v2) {
          Statement(std::string(k1) + ExactFixed(v1, 12, 7) + std::string(k2) + ExactFixed(v2, 12, 7));
        };
        pair("    BetaX   = ", t.betax, "; AlphaX  = ", t.alphax);
        pair("    EtaX    = ", t.etax, "; EtaXP   = ", t.etaxp);
        pair("    BetaY   = ", t.betay, "; AlphaY  = ", t.alphay);
        pair("    EtaY    = ", t.etay, "; EtaYP   = ", t.etayp);
        break;
      }
      case LatticeFormat::kTracy2:
        Comment("ZAN to Tracy-2 export");
        Blank();
        Statement("define lattice");
        Statement("energy = " + energy);
        Statement("dp = 1.0d-10;  codeps = 1.0d-6;  dk = 1.0d-6");
        Statement("meth   = " + std::to_string(g.tracyMethod) + "; nbend = " +
                  std::to_string(g.tracyBendSlices) + "; nquad = " +
                  std::to_string(g.tracyQuadSlices));
        break;
      case LatticeFormat::kElegant:
        Comment("ZAN to elegant export");
        break;
      case LatticeFormat::kMadX:
        Comment("ZAN to MAD-X export");
        Blank();
        Statement("Energy = " + energy);
        Comment("check integration method and kicks per element!");
        // MAD-X knows atan (it has no arctan); pi is predefined there, so this line only
        // documents the value the expressions assume.
        Statement("pi = 4.0*atan(1.0)");
        Statement("c0 = 2.99792458e8");
        break;
      case LatticeFormat::kBmad:
        Comment("ZAN to BMAD export");
        Blank();
        Statement("parameter[particle] = ELECTRON");
        // Bmad expects this energy in eV, hence the factor: a stored 2.4 is written as 2.4e9.
        Statement("parameter[e_tot] = " + AutoNumber(d_, g.energy * 1e9, 12, 8));
        break;
    }
  }

  void Variables() {
    // The extra column leaves a blank after the longest name. Without variables the width is 1,
    // and "dtor" below is still written whole.
    const size_t width = LongestName(model_.variables) + 1;
    for (const Variable& v : model_.variables) {
      // A variable with an expression is written as that text, so its dependence on other
      // variables is kept; the value is used only when there is no expression.
      const std::string value = v.expression.empty() ? GeneralNumber(d_, v.value, 15) : v.expression;
      Statement(Padded(v.name, width) + " = " + value);
    }
    // Angle expressions are in degrees; the codes that take radians get the conversion.
    if (d_.anglesInRadians) {
      Statement(Padded("dtor", width) + " = " + FixedNumber(d_, std::numbers::pi / 180.0, 10, 8));
    }
  }

  // The comments that DescribeElement returns follow the finished statement as lines of their own,
  // so they never split it.
  void WriteElement(const Element& e, size_t width) {
    const ElementText t = DescribeElement(e, d_);
    Statement(Padded(e.name, width) + ": " + t.typeName + t.items);
    for (const std::string& comment : t.comments) Comment(comment);
  }

  // Elements come out grouped by kind, in model order within a kind, with a blank line after each
  // group that is not empty.
  void Elements() {
    const size_t longest = LongestName(model_.definedElements);
    out_.SetIndentForNames(longest);
    if (d_.invertsAsymmetricBends) {
      // Filled before any element or segment is written, since Reversed looks names up in it. For
      // dialects that do not invert bends this step is skipped, and reversed names get the
      // target's own notation.
      inversion_ = ListAsymmetricBends(model_);
      Diagnostic(std::to_string(inversion_.Bends().size()) + " bends to be inverted: ");
      for (const std::string& name : inversion_.Bends()) Diagnostic("inverted bend " + name + ".");
    }
    for (int kind = 0; kind < kKindCount; ++kind) {
      bool any = false;
      for (const Element& e : model_.definedElements) {
        if (e.kind != kind) continue;
        any = true;
        WriteElement(e, longest + 1);
        // The mirrored copy follows its original directly, so both stand in the same kind group
        // and are defined before the segments that name them.
        if (d_.invertsAsymmetricBends && IsAsymmetricBend(e)) {
          WriteElement(MirroredBend(e), longest + 1);
        }
      }
      if (any) Blank();
    }
  }

  // A name traversed backwards: the mirrored copy when there is one, else the target's
  // reversal of a line.
  std::string Reversed(const std::string& name) const {
    if (inversion_.Contains(name)) return std::string(kInvertedPrefix) + name;
    return Is(LatticeFormat::kTracy2) ? "inv(" + name + ")" : "-" + name;
  }

  // One item of a segment line, or of the reversed copy of the segment, where every item is
  // traversed the other way: a reversed item plainly, an element (whose two ends are alike
  // unless it has a mirrored copy) by its name.
  std::string ItemText(const SegmentItem& item, bool inReversedCopy) const {
    std::string text;
    // Equal flags mean that the two reversals cancel or that neither applies, so the item runs
    // forwards: "-A" inside a reversed copy becomes plain "A".
    if (item.inverted == inReversedCopy) {
      text = item.name;
    } else if (inReversedCopy && item.isElement && !inversion_.Contains(item.name)) {
      text = item.name;
    } else {
      text = Reversed(item.name);
    }
    // A repeat of 0 or less is written like 1, without a count.
    if (item.repeat <= 1) return text;
    const std::string count = std::to_string(item.repeat);
    // The reader takes [-][count*]name: a count written after the "-" would be lost.
    if (Is(LatticeFormat::kZan) && item.inverted) return "-" + count + "*" + item.name;
    // MAD-X repeats an element, or a reversed line, written as a sub-line in parentheses.
    if (Is(LatticeFormat::kMadX) && (item.isElement || text.starts_with('-'))) {
      // Three passes of an element QF become "3*(QF)", and two of a reversed line ARC "2*(-ARC)".
      return count + "*(" + text + ")";
    }
    // The count precedes the finished text, reversal included, as in "3*inv(ARC)" for Tracy-2.
    return count + "*" + text;
  }

  void SegmentLine(const std::string& name, const std::vector<SegmentItem>& items,
                   bool reversedCopy, size_t width, int periods) {
    std::string line = Padded(name, width) + ": ";
    line += d_.lineStart;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) line += ", ";
      line += ItemText(items[i], reversedCopy);
    }
    line += d_.lineEnd;
    // The period count appears only in the program's own format and only above 1; the exports
    // describe a single period.
    if (Is(LatticeFormat::kZan) && periods > 1) line += ", NPER=" + std::to_string(periods);
    Statement(line);
  }

  void Segments() {
    const size_t longest = LongestName(model_.segments);
    out_.SetIndentForNames(longest);
    if (d_.invertsAsymmetricBends) {
      // Must run before the first segment line: ItemText consults `inversion_` while building each
      // line, so a segment added later would be referred to by the wrong name.
      AddSegmentsToInvert(model_, inversion_);
      for (const std::string& name : inversion_.Segments()) {
        Diagnostic("inverted segments " + name + ".");
      }
    }
    const std::vector<std::string>& reversed = inversion_.Segments();
    for (const Segment& s : model_.segments) {
      SegmentLine(s.name, s.items, false, longest + 1, s.periods);
      if (std::find(reversed.begin(), reversed.end(), s.name) != reversed.end()) {
        // Reversing a segment takes two steps: the order of the items is turned round here, and
        // ItemText flips the direction of each one. The items "A, -B" become "-B, A" here, and B
        // is then written forwards and A backwards.
        std::vector<SegmentItem> items(s.items.rbegin(), s.items.rend());
        SegmentLine(std::string(kInvertedPrefix) + s.name, items, true, longest + 1, 1);
      }
    }
  }

  // Closing statements of the exports; they name the last segment of the file.
  void Trailer() {
    // The last segment is also the one ReadAndExpandLattice expands when no name is given, so an
    // export uses the same default line.
    const std::string last = model_.segments.empty() ? "" : model_.segments.back().name;
    switch (d_.format) {
      case LatticeFormat::kTracy2:
        Blank();
        Statement("cell: " + last + ", symmetry=1");
        Blank();
        Statement("end");
        break;
      case LatticeFormat::kMadX:
        Blank();
        // MAD-X takes the beam energy in GeV, so the stored value goes out unscaled. The beam has
        // to be defined before the "use" statement below.
        Statement("beam, particle = electron, energy = " + GeneralNumber(d_, model_.glob.energy, 7));
        Blank();
        Statement("use, sequence = " + last);
        Blank();
        Statement("select, flag=twiss, clear");
        Statement(
            "select, flag=twiss, column= name, s, betx, alfx, bety, alfy,dx, dpx, dy, dpy, "
            "mux, muy");
        Statement("twiss, sequence=" + last + ", file=twiss.dat");
        Statement("stop");
        break;
      case LatticeFormat::kBmad:
        Blank();
        Statement("sbend[ds_step] = 0.005");
        Statement("sextupole[num_steps] = 16");
        Statement("quad::*[num_steps] = 16");
        Statement("sbend[fringe_type] = bend_linear");
        Statement("parameter[taylor_order] = 6");
        Statement("parameter[ptc_exact_model] = .false.");
        Blank();
        Statement("use, " + last);
        break;
      // The program's own format and elegant get no closing statements; Run goes straight on to
      // the blank line and the repeated header.
      default:
        break;
    }
  }

  const LatticeModel& model_;
  const Dialect& d_;
  const LineSink& diagnostics_;
  LineAppender out_;
  // Shared between sections: Elements fills it with bends, Segments adds the segments that need a
  // reversed copy, and Reversed and ItemText read it.
  InversionList inversion_;
};

}  // namespace

// The Generator is a temporary that lives until Run has returned its text, so the references it
// holds to the arguments stay valid throughout.
std::string GenerateLatticeText(const LatticeModel& model, LatticeFormat format,
                                const LineSink& diagnostics) {
  return Generator(model, format, diagnostics).Run();
}

}  // namespace zan
