// Least-squares correction of selected second-order terms (10..24) with the free octupole
// families, through the singular value decomposition of the weighted sensitivity matrix and
// a chosen number of dropped singular values.
#pragma once

#include <optional>
#include <vector>

#include "core/model/lattice_model.h"
#include "nonlinear/chrom_model.h"
#include "nonlinear/sextupole_penalty.h"
#include "numerics/svd.h"

namespace zan {

struct OctupoleSvd {
  std::vector<int> terms;       // selected terms in 10..24, in order
  std::vector<int> octupoles;   // free octupole indices (the matrix columns)
  std::vector<double> a;        // rows x columns, row-major
  int rows = 0;
  std::optional<SvdDecomposition> svd;  // with the full singular values
  std::vector<double> truncated;        // w with the dropped values set to 0
  int dropped = 0;                      // k
  bool valid = false;                   // at least 2 rows and 2 free octupoles
  bool automatic = false;               // correct after every change
  std::vector<double> undo;             // octupole strengths before the last "SVD"
};

// Builds A and its SVD for the selected terms and the octupoles not in `locked` (by index);
// keepK false resets k to 0. Marks the state invalid below 2 rows or 2 columns.
void OctupoleMatrix(OctupoleSvd& s, const ChromModel& chrom, const TermWeights& weights,
                    const TermArray& scale, const std::vector<bool>& lockedOctupoles, bool keepK);

// Applies k: drops the k smallest singular values (values set to 0 in the truncated copy).
void TruncateSingularValues(OctupoleSvd& s);

// Condition (smallest kept over largest kept of the full values) and the number kept; 0, 0
// without a valid matrix.
struct SvdCondition {
  double condition = 0.0;
  int kept = 0;
};
SvdCondition OctupoleCondition(const OctupoleSvd& s);

// One least-squares step on the current term values (EvaluateTerms has run): each free
// octupole's strength grows by its solution component; elements updated.
void OctupoleCorrect(const OctupoleSvd& s, ChromModel& chrom, LatticeModel& model,
                     const TermWeights& weights, const TermArray& scale);

// The full-ring coefficient of octupole o for term t (10..24) per unit b4L.
Cplx OctupoleCoefficient(const ChromModel& chrom, int octupole, int term);

}  // namespace zan
