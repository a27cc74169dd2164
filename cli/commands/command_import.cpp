// zan import --from madx|elegant FILE -o OUT.zan: a MAD-X or elegant lattice as a ZAN lattice
// file, with the reader's messages (what was skipped, renamed, approximated or refused).
#include <charconv>
#include <cmath>
#include <ostream>

#include "cli/commands/commands.h"
#include "core/files/document.h"
#include "core/files/import/import_files.h"
#include "core/files/lattice_writer.h"
#include "core/text/json_text.h"

namespace zan::cli {
namespace {

// Messages keep the reader's order, and errors stand in the same list as the other messages, told
// apart only by the "error" flag.
Json JsonMessages(const std::vector<import::ImportMessage>& messages) {
  Json list = Json::array();
  for (const import::ImportMessage& m : messages) {
    list.push_back({{"file", m.place.file}, {"line", m.place.line}, {"error", m.error}, {"text", m.text}});
  }
  return list;
}

// All options are checked before the file is read, and each bad one returns the usage exit code.
// From then on `written` decides everything: it becomes true only when the import succeeded and
// the output file was written, and the report and exit status follow from it.
int RunImport(const ParsedArgs& args, Streams io) {
  const std::string file = args.positional[0];
  import::ImportOptions options;
  if (const std::optional<std::string> from = args.Value("--from")) {
    // Without --from the format stays empty, which leaves the choice to the importer; a code that
    // is given but unknown is refused here rather than treated as absent.
    options.format = import::ImportFormatFromCode(*from);
    if (!options.format) {
      io.err << "zan import: --from needs madx or elegant, not \"" << *from << "\"\n";
      return kExitUsage;
    }
  }
  if (const std::optional<std::string> energy = args.Value("--energy")) {
    double value = 0.0;
    // std::from_chars ignores the locale and stops at the first character that does not fit, so
    // the end pointer has to be compared as well: "2.4GeV" converts to 2.4 but stops at the G and
    // is refused. The test !(value > 0.0) also catches NaN, and isfinite catches "inf", which
    // from_chars accepts.
    const auto [end, ec] = std::from_chars(energy->data(), energy->data() + energy->size(), value);
    if (ec != std::errc() || end != energy->data() + energy->size() || !(value > 0.0) || !std::isfinite(value)) {
      io.err << "zan import: --energy needs a positive number of GeV, not \"" << *energy << "\"\n";
      return kExitUsage;
    }
    options.energy = value;
  }
  // An empty name stands for no choice, so the importer picks the sequence or line itself.
  options.line = args.Value("--sequence").value_or("");
  const std::optional<std::string> out = args.Value("-o");
  // An empty -o value is treated like a missing one, before any work is done.
  if (!out || out->empty()) {
    io.err << "zan import: -o OUT.zan is required\n";
    return kExitUsage;
  }
  const bool json = args.Has("--json");
  LatticeModel model;
  const import::ImportResult result = import::ImportLatticeFile(file, options, model);
  // The messages are printed before the result is looked at, so a refused file still shows its
  // reasons. They go to stderr even with --json, where they also appear in the object.
  for (const import::ImportMessage& m : result.messages) io.err << import::FormatMessage(m) << "\n";
  bool written = false;
  if (result.ok) {
    model.latticeFileName = *out;  // the text names the file it is in
    written = WriteLowerCaseFile(*out, GenerateLatticeText(model, LatticeFormat::kZan));
    if (!written) io.err << "zan import: could not write " << *out << "\n";
  } else {
    io.err << "zan import: " << file << " not imported, nothing written\n";
  }
  if (json) {
    // The object is printed on failure too. Then "ok" is false and "output" is null, and the
    // counts describe whatever the model holds at that point, so a reader of the JSON should test
    // "ok" first.
    const Json object = {{"ok", written},
                         {"file", file},
                         {"output", written ? Json(*out) : Json(nullptr)},
                         {"elements", model.definedElements.size()},
                         {"segments", model.segments.size()},
                         {"positions", model.LatticeCount()},
                         {"messages", JsonMessages(result.messages)}};
    io.out << JsonLine(object) << "\n";
  } else if (written) {
    // This line appears only after a successful write; a failure without --json leaves stdout
    // empty and speaks through stderr and the exit status.
    io.out << "Imported " << file << " as " << *out << ": " << model.definedElements.size() << " elements, "
           << model.segments.size() << " segments, " << model.LatticeCount() << " positions of segment "
           << model.activeSegment << ".\n";
  }
  return written ? kExitOk : kExitUserError;
}

}  // namespace

Command ImportCommand() {
  return {"import", "read a MAD-X or elegant lattice and write it as a ZAN lattice file",
          "Usage: zan import [--from madx|elegant] FILE [--sequence NAME] [--energy GEV] -o OUT.zan [--json]\n\n"
          "Reads a MAD-X or elegant lattice file and writes it in ZAN's own format. Lines and\n"
          "sequences become segments, variables and deferred expressions ZAN variables and\n"
          "expressions. What ZAN cannot represent is refused (skew strengths, tilts) or\n"
          "approximated, with a message naming the element and its line; commands that do not\n"
          "describe the lattice are skipped and listed. Exit status 1, nothing written, when\n"
          "the file cannot be imported.\n",
          {{"--from", true, {ValueKind::kText}, "FORMAT",
            "madx or elegant; default from the extension (.madx .seq .seqx .mad: MAD-X, .lte: elegant)"},
           {"--sequence", true, {ValueKind::kText}, "NAME",
            "the sequence or line to use (default: the file's USE, else the last one defined)"},
           {"--energy", true, {}, "GEV", "the beam energy, instead of the file's BEAM"},
           {"-o", true, {ValueKind::kText}, "OUT.zan", "the lattice file to write"},
           JsonOption("one JSON object on stdout: ok, output, file, elements, segments, positions, messages (file, "
                      "line, error, text)")},
          RunImport, 1};
}

}  // namespace zan::cli
