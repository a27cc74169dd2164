// The files of a command's results, written all or none: each file is first written under a
// temporary name beside its target, and only when the run was complete and every file could be
// written are they renamed over their targets. An interrupted or failed run therefore never
// replaces the complete results of an earlier run, and never leaves a half-written file.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zan::cli {

class ResultFiles {
 public:
  // Writes a file to the path it is given (a temporary name); false with `error` set on failure.
  using Writer = std::function<bool(const std::string& path, std::string& error)>;

  // `command` names the command in the messages on `err`.
  ResultFiles(std::string command, std::ostream& err);

  // A text file with exactly these bytes.
  void AddText(std::string path, std::string text);
  // A file made by `write` (a picture, say).
  void Add(std::string path, Writer write);

  // With `complete` false: writes nothing and says that the files were kept as they were.
  // Otherwise writes every file; on the first failure it says why, removes what it wrote and
  // leaves every target as it was. Returns whether the files now hold the new results.
  bool Commit(bool complete);

 private:
  struct Entry {
    std::string path;
    Writer write;
  };
  std::string command_;
  std::ostream& err_;
  std::vector<Entry> entries_;
};

}  // namespace zan::cli
