// zan save LATTICE -o FILE: reads a lattice and writes its definitions back in ZAN's own
// format. The format keeps the title comment only; the command says how many others are lost.
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <ostream>
#include <string_view>

#include "cli/commands/commands.h"
#include "cli/jobs/optics_job.h"
#include "core/files/document.h"
#include "core/files/lattice_writer.h"
#include "core/text/format.h"

namespace zan::cli {
namespace {

// The "{...}" comments of a lattice text, upper case with every run of blanks and line breaks
// as one blank (the writer writes lower case and wraps the title).
std::multiset<std::string> Comments(std::string_view text) {
  std::multiset<std::string> comments;
  for (size_t open = text.find('{'); open != std::string_view::npos;) {
    const size_t close = text.find('}', open + 1);
    std::string comment;
    for (const char c : text.substr(open + 1, close == std::string_view::npos ? close : close - open - 1)) {
      const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      if (!blank) {
        comment += c;
      } else if (!comment.empty() && comment.back() != ' ') {
        comment += ' ';
      }
    }
    comments.insert(ToUpper(TrimSpaces(comment)));
    if (close == std::string_view::npos) break;
    open = text.find('{', close + 1);
  }
  return comments;
}

// How many comments of the source text the written text does not hold: the format keeps the
// title comment and writes its own headings, every other comment is lost.
int CommentsNotKept(std::string_view source, std::string_view written) {
  std::multiset<std::string> kept = Comments(written);
  int lost = 0;
  for (const std::string& comment : Comments(source)) {
    const auto found = kept.find(comment);
    if (found == kept.end()) {
      ++lost;
    } else {
      kept.erase(found);
    }
  }
  return lost;
}

int RunSave(const ParsedArgs& args, Streams io) {
  const std::optional<std::string> name = args.Value("-o");
  if (!name || name->empty()) {
    io.err << "zan save: -o FILE is required\n";
    return kExitUsage;
  }
  Workspace workspace;
  if (!LoadLattice(workspace, args.positional[0], "", io)) return kExitUserError;
  // Written directly rather than through the main window's Save, which also writes the settings
  // file of the target directory: the command line has no settings to write, and an existing
  // settings file there must stay as it is. Lower case as Save writes it (the reader
  // upper-cases everything, so it reads back the same).
  std::ifstream source(args.positional[0], std::ios::binary);
  const std::string sourceText(std::istreambuf_iterator<char>(source), {});
  workspace.lattice.latticeFileName = *name;  // as Save as: the text names the file it is in
  const std::string text = GenerateLatticeText(workspace.lattice, LatticeFormat::kZan);
  const int lost = CommentsNotKept(sourceText, text);
  if (!WriteLowerCaseFile(*name, text)) {
    io.err << "zan save: could not write " << *name << "\n";
    return kExitUserError;
  }
  io.out << "Wrote " << *name << ": " << workspace.lattice.definedElements.size() << " elements and "
         << workspace.lattice.segments.size() << " segments.\n";
  if (lost > 0) {
    io.err << "zan save: " << lost << (lost == 1 ? " comment" : " comments") << " of " << args.positional[0]
           << " not kept: ZAN's format keeps only the title comment {com ... com}\n";
  }
  return kExitOk;
}

}  // namespace

Command SaveCommand() {
  return {"save", "read a lattice and write it back in ZAN's own format",
          "Usage: zan save LATTICE -o FILE\n\n"
          "Reads the lattice file and writes its definitions to FILE in ZAN's own format, as\n"
          "File > Save as does, in lower case. A lattice with errors is not written. The\n"
          "format keeps the title comment {com ... com} only: the number of other comments\n"
          "that are not kept is said on stderr.\n",
          {{"-o", true, {ValueKind::kText}, "FILE", "the file to write (may be the lattice file itself)"}}, RunSave, 1};
}

}  // namespace zan::cli
