/*
 * Sets up a workspace and selects the lattice file it works on, with helpers that shorten file
 * names and normalise directories. StartWorkspace resets the lattice and makes the start directory
 * both home and working directory. OpenLatticeFile checks that the file exists and can be read
 * before it changes the working directory or the file name; each failure is logged and returned as
 * its own result.
 */
#include "core/document.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace zan {
namespace {

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& name) {
  std::error_code error;
  // Turns away directories and devices, which a stream might open; the error code overload reports
  // a failed lookup as false instead of throwing.
  if (!std::filesystem::is_regular_file(name, error)) return std::nullopt;
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// The lines of a file joined without separators: a line break is not a blank in a lattice.
std::string JoinLines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') joined.push_back(c);
  }
  return joined;
}

}  // namespace

// Keeps the end of a long name, where the file itself is named. The two dots come on top of the
// limit, so the result can have kShownFileNameLength + 2 characters.
std::string ShownFileName(std::string_view fileName) {
  if (fileName.size() <= kShownFileNameLength) return std::string(fileName);
  return ".." + std::string(fileName.substr(fileName.size() - kShownFileNameLength));
}

// Cuts at the first dot after the last slash: "a/ring.v2.txt" gives "ring", and a name that starts
// with a dot gives an empty stem.
std::string FileNameStem(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

// Leaves exactly one slash at the end, so that a file name can be appended directly: "/a//" and
// "/a" both become "/a/", and "/" stays as it is.
std::string DirectoryWithSeparator(const std::filesystem::path& directory) {
  std::string text = directory.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (text.empty() || text.back() != '/') text.push_back('/');
  return text;
}

void StartWorkspace(Workspace& workspace, const std::filesystem::path& startDirectory) {
  MessageLog& log = workspace.log;
  log.Log(kLogBare, "Welcome to ZAN");
  ResetLattice(workspace.lattice);
  const std::string home = DirectoryWithSeparator(startDirectory);
  workspace.homeDirectory = home;
  // Set after ResetLattice, so that the reset cannot undo it.
  workspace.lattice.workingDirectory = home;
  log.Log(kLogPlain, "ZAN home directory is " + home);
  log.Log(kLogPlain, "ZAN working directory is " + workspace.lattice.workingDirectory);
}

void NewLattice(Workspace& workspace) { ResetLattice(workspace.lattice); }

OpenResult OpenLatticeFile(Workspace& workspace, const std::string& name) {
  MessageLog& log = workspace.log;
  LatticeModel& model = workspace.lattice;
  log.SetLatticeSink(nullptr);

  std::error_code error;
  if (!std::filesystem::exists(name, error)) {
    log.Log(kLogError, "file " + name + " does not exist !");
    return OpenResult::kMissing;
  }
  const std::optional<std::string> content = ReadWholeFile(name);
  if (!content) {
    log.Log(kLogError, "can not read " + name + " !");
    return OpenResult::kUnreadable;
  }

  // Made absolute first, because a bare file name has an empty parent path; it then yields the
  // current directory.
  const std::string directory =
      DirectoryWithSeparator(std::filesystem::absolute(name, error).parent_path());
  if (directory != model.workingDirectory) {
    model.workingDirectory = directory;
  }

  model.latticeFileName = name;
  log.Log(kLogPlain, "Read " + name + ": " + std::to_string(model.definedElements.size()) +
                         " elements and " + std::to_string(model.segments.size()) + " segments.");
  return OpenResult::kOpened;
}

}  // namespace zan
