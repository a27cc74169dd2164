/*
 * Measures how the tunes react to scaling each quadrupole family, then uses the inverted matrix to
 * reach asked tunes by repeated linear steps. Measure must come before Set or Reset, since it
 * records the strengths k0 that both work from. Families hold indices into latticeElements, so
 * that list must keep its order in between. Each change is written into the model first and then
 * needs a rerun before the tunes in the session's table match it.
 */
#include "optics/tune/tune_matrix.h"

#include <cmath>

namespace zan {

std::array<double, 2> CurrentTunes(const OpticsTable& table) {
  return {static_cast<double>(table.summaries[0].tuneX), static_cast<double>(table.summaries[0].tuneY)};
}

namespace {

void Rerun(OpticsSession& session, LatticeModel& model) { OpticsRun(session, model, session.startPosition); }

}  // namespace

void TuneMatrix::Scale(LatticeModel& model, const std::vector<Family>& family, double factor) const {
  // The factor applies to the recorded k0, not the present strength, so repeated calls do not
  // accumulate.
  for (const Family& q : family) model.latticeElements[static_cast<size_t>(q.element)].quad.k = factor * q.k0;
}

void TuneMatrix::Restore(LatticeModel& model) const {
  Scale(model, focusing_, 1.0);
  Scale(model, defocusing_, 1.0);
}

const TuneMatrixResult& TuneMatrix::Measure(OpticsSession& session, LatticeModel& model, double epsilon) {
  focusing_.clear();
  defocusing_.clear();
  for (size_t i = 0; i < model.latticeElements.size(); ++i) {
    const Element& e = model.latticeElements[i];
    if (e.kind != kQuadrupole) continue;
    std::vector<Family>& family = e.quad.k > 0.0 ? focusing_ : defocusing_;
    // Quadrupoles with k = 0 join no family, as a relative change cannot move them; those past the
    // family limit keep their strength throughout.
    if (e.quad.k != 0.0 && static_cast<int>(family.size()) < kMaxTuneFamilyQuadrupoles) {
      family.push_back({static_cast<int>(i), e.quad.k});
    }
  }
  result_ = TuneMatrixResult{};
  // The table must already belong to the present strengths, because no run is made before these
  // tunes are read.
  const std::array<double, 2> q0 = CurrentTunes(session.table);
  result_.qx0 = q0[0];
  result_.qy0 = q0[1];
  if (focusing_.empty() || defocusing_.empty() || !(epsilon > 0.0)) return result_;

  const std::vector<Family>* families[2] = {&focusing_, &defocusing_};
  for (int f = 0; f < 2; ++f) {
    std::array<double, 2> response{};
    for (const double sign : {1.0, -1.0}) {
      Scale(model, *families[f], 1.0 + sign * epsilon);
      Rerun(session, model);
      const std::array<double, 2> q = CurrentTunes(session.table);
      // With q0 = 0.20, epsilon = 0.01 and tunes 0.23 and 0.17, each sign adds 1.5, giving a
      // response of 3.
      for (int plane = 0; plane < 2; ++plane) response[plane] += 0.5 * sign * (q[plane] - q0[plane]) / epsilon;
      // Puts k0 back before the other family is scaled, so that the two responses do not mix.
      Scale(model, *families[f], 1.0);
    }
    result_.response[0][f] = response[0];
    result_.response[1][f] = response[1];
  }
  // The table still holds the last perturbed run at this point.
  Rerun(session, model);

  const TuneResponseMatrix& r = result_.response;
  const double det = r[0][0] * r[1][1] - r[0][1] * r[1][0];
  result_.inverse = {{{r[1][1] / det, -r[0][1] / det}, {-r[1][0] / det, r[0][0] / det}}};
  // The finite check also catches tunes that came out as NaN, for which det != 0 is true.
  bool finite = det != 0.0;
  for (const auto& row : result_.inverse) {
    for (const double v : row) finite = finite && std::isfinite(v);
  }
  result_.valid = finite;
  return result_;
}

bool TuneMatrix::Set(OpticsSession& session, LatticeModel& model, double qx, double qy, MessageLog& log) {
  if (!result_.valid) return false;
  const TuneResponseMatrix& inv = result_.inverse;
  // The first step is the linear one from the measured tunes; the later ones apply the same
  // matrix to what is left, since the tunes are not linear in the strengths.
  double dF = 0.0;
  double dD = 0.0;
  std::array<double, 2> q{result_.qx0, result_.qy0};
  for (int step = 0; step < kTuneMatrixSteps; ++step) {
    const double dqx = qx - q[0];
    const double dqy = qy - q[1];
    // The first step is applied even for a zero difference, because the model may still carry the
    // strengths of an earlier Set.
    if (step > 0 && std::fabs(dqx) < kTuneMatrixTolerance && std::fabs(dqy) < kTuneMatrixTolerance) break;
    dF += dqx * inv[0][0] + dqy * inv[0][1];
    dD += dqx * inv[1][0] + dqy * inv[1][1];
    Scale(model, focusing_, 1.0 + dF);
    Scale(model, defocusing_, 1.0 + dD);
    Rerun(session, model);
    if (!model.flags.periodicFound) {
      log.Log(kLogWarning, kTuneMatrixNoSolution);
      Reset(session, model);
      return false;
    }
    q = CurrentTunes(session.table);
  }
  return true;
}

void TuneMatrix::Reset(OpticsSession& session, LatticeModel& model) {
  Restore(model);
  Rerun(session, model);
}

}  // namespace zan
