/*
 * Turns a computed study into two texts, reading its samples without changing them. The table
 * writes every sample between two dashed lines. The ZAPLAT text first picks the points to keep,
 * because their count opens the text, and then writes one line for each.
 */
#include "tracking/touschek/touschek_files.h"

#include "core/text/format.h"

namespace zan {
namespace {

constexpr int kTableDigits = 5;
constexpr int kZaplatDigits = 7;
constexpr int kZaplatPointsPerPeriod = 399;

std::string Dashes() { return "# " + std::string(186, '-') + "\n"; }

}  // namespace

std::string TouschekTableText(const TouschekStudy& study) {
  std::string out =
      "#     s      betax      betay        disp     curlyH     sigmax     sigmay     Volume     "
      "divX_0     MA_lin     MA_pos      MA_neg   Zeta_lin   Zeta_pos   Zeta_neg    LossRates: lin dyn\n";
  out += Dashes();
  for (const TouschekSample& t : study.Samples()) {
    // The order must follow the column titles above; nothing else ties a value to its title.
    const double values[] = {t.s,       t.betax,   t.betay,   t.etax,    t.curlyH,  t.sigmaX,
                             t.sigmaY,  t.volume,  t.divergence, t.maLin, t.maPos,  t.maNeg,
                             t.zetaLin, t.zetaPos, t.zetaNeg, t.rateLin, t.rateDyn};
    bool first = true;
    for (const double v : values) {
      if (!first) out += ' ';
      first = false;
      AppendExponent(out, v, kTableDigits, 2);
    }
    out += '\n';
  }
  out += Dashes();
  return out;
}

std::string ZaplatText(const TouschekStudy& study, const std::string& latticePath) {
  const std::vector<TouschekSample>& samples = study.Samples();
  const double spacing = study.PeriodLength() / kZaplatPointsPerPeriod;
  std::vector<const TouschekSample*> kept;
  for (size_t i = 0; i < samples.size(); ++i) {
    const bool last = i + 1 == samples.size();
    // The distance is measured from the last kept sample, not from the previous one. With a period
    // of 39.9 m the spacing is 0.1 m, so of samples at 0, 0.06 and 0.12 m the middle one is
    // dropped. The final sample may lie closer than the spacing.
    if (kept.empty() || last || samples[i].s - kept.back()->s > spacing) kept.push_back(&samples[i]);
  }
  std::string out = std::to_string(kept.size()) + ", " + FormatFixed(study.Beam().circumference, 15, 6) + "\n";
  out += latticePath + "\n";
  for (const TouschekSample* t : kept) {
    const double values[] = {t->s, t->betax, t->alphax, t->betay, t->alphay, t->etax, t->etaxp};
    bool first = true;
    for (const double v : values) {
      if (!first) out += ' ';
      first = false;
      AppendExponent(out, v, kZaplatDigits, 2);
    }
    out += "  0.0\n";
  }
  return out;
}

}  // namespace zan
