// Importing a text in a test, and the periodic optics of the result.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/import/import_files.h"
#include "optics/solution/optics_run.h"
#include "tests/transfer_matrices_2x2.h"

namespace zan::test {

struct Imported {
  import::ImportResult result;
  LatticeModel model;

  // Every message, one per line, for failure output.
  std::string Messages() const {
    std::string text;
    for (const import::ImportMessage& m : result.messages) text += import::FormatMessage(m) + "\n";
    return text;
  }
  // The first error message, empty when none.
  const import::ImportMessage* FirstError() const {
    for (const import::ImportMessage& m : result.messages) {
      if (m.error) return &m;
    }
    return nullptr;
  }
};

inline Imported ImportText(std::string_view text, import::ImportFormat format, const std::string& line = {},
                           const std::string& path = "test.madx") {
  Imported out;
  import::ImportOptions options;
  options.line = line;
  out.result = import::ImportLatticeText(text, path, format, options, out.model);
  return out;
}

inline Imported ImportMadx(std::string_view text, const std::string& line = {}) {
  return ImportText(text, import::ImportFormat::kMadX, line);
}

inline OpticsSession Periodic(LatticeModel& model, bool nonlinear = false) {
  OpticsSession session;
  session.state.nonlinearKicks = nonlinear;
  AllocateOpticsTable(session.table, model);
  SelectStart(session.options, model, kStartPeriodic);
  OpticsRun(session, model, 0);
  return session;
}

// The tune of `cells` identical cells whose elements have the matrices `line` (in beam order):
// the periodic beta and alpha of the cell matrix, then the phase advance of each element,
// atan2(m12, m11 beta - m12 alpha), summed (so that the integer part is right too).
inline double TuneOfCells(const std::vector<M2>& line, int cells) {
  M2 m{1, 0, 0, 1};
  for (const M2& e : line) m = e * m;
  const double cosMu = (m.a + m.d) / 2.0;
  const double sinMu = (m.b > 0 ? 1.0 : -1.0) * std::sqrt(1.0 - cosMu * cosMu);
  double beta = m.b / sinMu, alpha = (m.a - m.d) / (2.0 * sinMu), mu = 0.0;
  for (const M2& e : line) {
    const double p = e.a * beta - e.b * alpha, q = e.c * beta - e.d * alpha;
    mu += std::atan2(e.b, p);
    alpha = -(p * q + e.b * e.d) / beta;
    beta = (p * p + e.b * e.b) / beta;
  }
  return cells * mu / (2.0 * std::acos(-1.0));
}

}  // namespace zan::test
