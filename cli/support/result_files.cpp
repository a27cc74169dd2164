/*
 * Collects the result files of a command as paths with writer functions and runs them only in
 * Commit. Commit works in two passes over the entries, in the order they were added: the first
 * writes each file under its pending name, the second renames them over their targets. Nothing
 * touches a target before the first pass has succeeded for every entry.
 */
#include "cli/support/result_files.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/files/atomic_file.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;

// The name a file is written under before it takes its target's place: beside the target, so
// that the rename stays within one file system.
std::string PendingName(const std::string& path) { return path + ".incomplete"; }

// The error code overload keeps a failed removal from throwing; a file that is not there is no
// error either.
void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

ResultFiles::ResultFiles(std::string command, std::ostream& err) : command_(std::move(command)), err_(err) {}

void ResultFiles::AddText(std::string path, std::string text) {
  // The text moves into the closure, which owns it until Commit. The error string stays unset, so
  // a failure is reported without a reason in brackets.
  Add(std::move(path), [text = std::move(text)](const std::string& to, std::string&) {
    return WriteFileAtomically(to, text);
  });
}

void ResultFiles::Add(std::string path, Writer write) { entries_.push_back({std::move(path), std::move(write)}); }

bool ResultFiles::Commit(bool complete) {
  if (entries_.empty()) return complete;
  if (!complete) {
    err_ << "zan " << command_ << ": the run is incomplete; no file written, " << entries_.front().path
         << (entries_.size() > 1 ? " and the other result files" : "") << " left as they were\n";
    return false;
  }
  std::vector<std::string> written;
  const auto discard = [&written] {
    for (const std::string& path : written) RemoveQuietly(path);
  };
  for (const Entry& entry : entries_) {
    const std::string pending = PendingName(entry.path);
    std::string error;
    if (!entry.write(pending, error)) {
      // The failed file is not yet in `written`, so a partial one must be removed separately from
      // those discard handles.
      RemoveQuietly(pending);
      discard();
      err_ << "zan " << command_ << ": could not write " << entry.path << (error.empty() ? "" : " (" + error + ")")
           << "; no result file changed\n";
      return false;
    }
    written.push_back(pending);
  }
  for (const Entry& entry : entries_) {
    std::error_code ec;
    fs::rename(PendingName(entry.path), entry.path, ec);
    if (ec) {
      discard();
      err_ << "zan " << command_ << ": could not write " << entry.path << " (" << ec.message() << ")\n";
      return false;
    }
  }
  return true;
}

}  // namespace zan::cli
