// An error ensemble's description from the options of `zan ensemble` or from a study file
// (study.yaml, read and written through yaml-cpp), and the file's text: the complete resolved
// description with ZAN's version and the lattice file's SHA-256, so that a result directory
// says exactly what was computed and `--resume` can refuse a directory made for another study.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/jobs/args.h"
#include "studies/ensemble/ensemble_description.h"

namespace zan::cli {

// The options that describe the study (errors, corrections, analyses), without the lattice,
// seeds, output and run options.
std::vector<OptionSpec> EnsembleStudyOptions();

// Fills `description` (lattice file and seeds already set) from the options; false after a
// message on `err`.
bool ReadEnsembleStudyOptions(const ParsedArgs& args, EnsembleDescription& description, std::ostream& err);

// study.yaml's text for the description.
std::string EnsembleStudyYaml(const EnsembleDescription& description, const std::string& latticeSha256);

// Reads a study file; nothing, with `error` set, when it is malformed or out of range.
std::optional<EnsembleDescription> ReadEnsembleStudyYaml(const std::string& text, std::string& error);

// The SHA-256 of a file's bytes as 64 hexadecimal digits; empty when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace zan::cli
