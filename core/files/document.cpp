/*
 * Carries a Workspace through its life: start, opening or importing a lattice, writing it out,
 * choosing a segment, and exit. The functions share the workspace's directories, lattice, recent
 * files and log. StartWorkspace comes first, since it sets the directories that the others read,
 * and ExitWorkspace stores the settings and paths at the end. Whenever a step may change the
 * working directory, the lattice's text copy of it is refreshed straight afterwards.
 */
#include "core/files/document.h"

#include <optional>

#include "core/files/atomic_file.h"
#include "core/settings/diag_file.h"
#include "core/expansion/expansion.h"
#include "core/text/format.h"
#include "core/files/import/import_files.h"
#include "core/files/lattice_reader.h"
#include "core/settings/paths.h"
#include "core/settings/paths_recent.h"
#include "core/settings/paths_session.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_keys.h"

namespace zan {
namespace {

// The lattice model keeps the working directory as text for the side files it names.
void ShareWorkingDirectory(Workspace& workspace) {
  // This is a copy, not a link: it goes stale unless this is called again after each change of
  // directories.working.
  workspace.lattice.workingDirectory = DirectoryText(workspace.directories.working);
}

}  // namespace

// A longer name keeps its last kShownFileNameLength bytes behind "..", so the result can be two
// characters longer than that limit.
std::string ShownFileName(std::string_view fileName) {
  if (fileName.size() <= kShownFileNameLength) return std::string(fileName);
  return ".." + std::string(fileName.substr(fileName.size() - kShownFileNameLength));
}

// Drops the directory first, so dots in directory names do no harm: /data.d/ring.v2.zan gives
// ring.
std::string FileNameStem(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

void StartWorkspace(Workspace& workspace, const std::filesystem::path& currentDirectory) {
  MessageLog& log = workspace.log;
  log.Log(kLogBare, "Welcome to ZAN");
  ResetLattice(workspace.lattice);
  RegisterAllSettings(workspace.settings);
  // Supplies the home and working directories, so it must run before the diag file is opened and
  // the settings are read.
  StartupPaths start = InitialisePaths(currentDirectory, log);
  workspace.directories = std::move(start.directories);
  workspace.recent = std::move(start.recent);
  ShareWorkingDirectory(workspace);
  workspace.diag.Open(workspace.directories.home, log);
  ReadSettings(workspace.settings, workspace.directories.working, log);
}

// False means the text could not be loaded. True says only that it was loaded; the outcome of
// reading and expanding it is not passed on.
bool OpenLatticeFile(Workspace& workspace, const std::string& name) {
  MessageLog& log = workspace.log;
  log.SetLatticeSink(nullptr);
  // Loaded before anything changes, so that a file that cannot be read leaves all as it was.
  const std::optional<std::string> text = LoadLatticeText(name, log);
  if (!text) return false;
  EnterLatticeDirectory(workspace.directories, name, workspace.settings, log);
  ShareWorkingDirectory(workspace);  // side files named in the lattice are read from there
  ReadAndExpandLattice(name, *text, workspace.lattice, log);
  workspace.recent.Use(name);
  return true;
}

bool ImportLatticeIntoWorkspace(Workspace& workspace, const std::string& name) {
  MessageLog& log = workspace.log;
  // Filled apart from the workspace, so a failed import leaves the current lattice and directories
  // as they were; its messages are logged either way.
  LatticeModel imported;
  const import::ImportResult result = import::ImportLatticeFile(name, {}, imported);
  for (const import::ImportMessage& m : result.messages) {
    log.Log(m.error ? kLogError : kLogPlain, import::FormatMessage(m));
  }
  if (!result.ok) {
    log.Log(kLogError, name + " not imported");
    return false;
  }
  EnterLatticeDirectory(workspace.directories, name, workspace.settings, log);
  ShareWorkingDirectory(workspace);
  // The move below replaces the whole model, so the directory just shared must be carried over
  // first.
  imported.workingDirectory = workspace.lattice.workingDirectory;
  workspace.lattice = std::move(imported);
  log.Log(kLogPlain, "Imported " + name + ": " + std::to_string(workspace.lattice.definedElements.size()) +
                         " elements and " + std::to_string(workspace.lattice.segments.size()) + " segments.");
  return true;
}

// Lowers everything except the first comment block from "{com" to "com}", which keeps its case
// along with its markers: "QF {com By Hand com} QD" becomes "qf {com By Hand com} qd". Without a
// complete block the whole text is lowered.
std::string LowerCaseLatticeText(std::string_view text) {
  const std::size_t open = text.find("{com");
  const std::size_t close = open == std::string_view::npos ? open : text.find("com}", open + 1);
  if (close == std::string_view::npos) return ToLower(text);
  // Steps over the four characters of "com}", so the closing marker belongs to the part left
  // unchanged.
  const std::size_t end = close + 4;
  return ToLower(text.substr(0, open)) + std::string(text.substr(open, end - open)) + ToLower(text.substr(end));
}

bool WriteLowerCaseFile(const std::string& name, std::string_view text) {
  return !name.empty() && WriteFileAtomically(name, LowerCaseLatticeText(text));
}

bool WriteLatticeText(Workspace& workspace, LatticeFormat format, const std::string& name, std::string_view text) {
  if (!WriteLowerCaseFile(name, text)) {
    workspace.log.Log(kLogError, "could not write " + name);
    return false;
  }
  // Only saving in the own format moves the workspace to the file's directory and updates the
  // recent files; an export leaves both alone.
  if (format == LatticeFormat::kZan) {
    SettleInSavedLatticeDirectory(workspace.directories, name, workspace.settings, workspace.log);
    ShareWorkingDirectory(workspace);
    workspace.recent.Use(workspace.lattice.latticeFileName);
  }
  const LatticeModel& model = workspace.lattice;
  workspace.log.Log(kLogPlain, "Wrote " + name + ": " + std::to_string(model.definedElements.size()) +
                                   " elements and " + std::to_string(model.segments.size()) + " segments.");
  return true;
}

// The name is cut to kMaxNameLength before it is stored. The new choice stays in the model even
// when the expansion returns false.
bool ChooseActiveSegment(Workspace& workspace, std::string_view segmentName) {
  workspace.lattice.activeSegment = std::string(segmentName.substr(0, kMaxNameLength));
  return ExpandLattice(workspace.lattice, workspace.log);
}

void NewLattice(Workspace& workspace) { ResetLattice(workspace.lattice); }

void ExitWorkspace(Workspace& workspace) {
  WriteSettings(workspace.settings, workspace.directories.working, workspace.log);
  workspace.diag.Close();
  WritePathFile(workspace.recent, workspace.directories.home, workspace.log);
}

}  // namespace zan
