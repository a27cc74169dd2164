// Runs the zan program in-process and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/zan_cli.h"

namespace zan::test {

struct ZanRun {
  int code = -1;
  std::string out;
  std::string err;
};

inline ZanRun RunZanWords(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  ZanRun run;
  run.code = cli::RunZan(words, {out, err});
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A small ring of four FODO cells with bends: reads without errors, has a periodic solution.
inline constexpr const char* kFodoRing =
    "{com four FODO cells com}\n"
    "Energy = 1.5;\n"
    "KF = 1.2;\n"
    "D1  : Drift, L = 0.5;\n"
    "QF  : Quadrupole, L = 0.2, K = KF;\n"
    "QD  : Quadrupole, L = 0.2, K = -KF;\n"
    "B   : Bending, L = 1.0, T = 22.5;\n"
    "BPM : Monitor;\n"
    "OM  : OpticsMarker;\n"
    "CELL : QF, D1, B, D1, QD, BPM, D1, B, D1;\n"
    "HALF : QF, D1, B, D1, QD;\n"
    "RING : OM, 4*CELL;\n";

}  // namespace zan::test
