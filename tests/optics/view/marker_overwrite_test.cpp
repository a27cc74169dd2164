// "Overwrite Markers ?": the optics of the run stored into OpticsMarker elements.
#include "optics/view/marker_overwrite.h"

#include <gtest/gtest.h>

#include <vector>

#include "optics/solution/optics_run.h"
#include "tests/optics/test_lattices.h"

namespace zan {
namespace {

using namespace zan::test;

// A bent FODO cell with one marker placed forwards and one backwards.
LatticeModel MarkedCell() {
  LineBuilder b(3.0, 1);
  // OMB is placed with orientation -1, so the sign of the stored slopes is tested as well as their
  // size. The bends come before and after it to give the line horizontal dispersion.
  b.Place(Drift("D1", 0.5))
      .Place(Quadrupole("QF", 0.3, 1.5))
      .Place(OpticsMarker("OMA"))
      .Place(Bend("B", 1.0, 0.1))
      .Place(Drift("D2", 0.4))
      .Place(OpticsMarker("OMB"), -1)
      .Place(Quadrupole("QD", 0.3, -1.5))
      .Place(Bend("B", 1.0, 0.1))
      .Place(Drift("D1", 0.5));
  LatticeModel model = b.Model();
  // The overwrite also updates the definitions, which are found by name, so the list must hold
  // both markers.
  model.definedElements = model.latticeElements;
  return model;
}

TEST(MarkerOverwrite, StoresTheRowOfTheMarkerAndKeepsTheVerticalDispersion) {
  LatticeModel model = MarkedCell();
  // The value 0.123 is planted so that any write to the vertical dispersion would show.
  for (Element& e : model.latticeElements) e.markerOptics.etay = 0.123;
  OpticsSession session;
  SelectStart(session.options, model, kStartPeriodic);
  AllocateOpticsTable(session.table, model);
  ASSERT_FALSE(OpticsRun(session, model, 0).AnyFailed());
  const std::vector<int> markers = OpticsMarkerPositions(model);
  ASSERT_EQ(markers.size(), 2u);
  OverwriteMarkers(model, session.table, markers);

  for (size_t k = 0; k < markers.size(); ++k) {
    const int p = markers[k];
    const OpticsRow& row = session.table.columns[0][static_cast<size_t>(p)];
    // Seen backwards, slopes change sign while beta and dispersion do not: an alpha of 1.5 in the
    // row is stored as -1.5 in OMB.
    const double sign = model.lattice[static_cast<size_t>(p)].orientation;
    const Element& e = model.latticeElements[static_cast<size_t>(model.lattice[static_cast<size_t>(p)].element)];
    const MarkerOptics& m = e.markerOptics;
    // Exact comparison is right here, since values are copied or at most change sign, with no
    // rounding.
    EXPECT_EQ(m.betax, row[kRowBetaX]);
    EXPECT_EQ(m.alphax, sign * row[kRowAlphaX]);
    EXPECT_EQ(m.betay, row[kRowBetaY]);
    EXPECT_EQ(m.alphay, sign * row[kRowAlphaY]);
    EXPECT_EQ(m.etax, row[kRowEtaX]);
    EXPECT_EQ(m.etaxp, sign * row[kRowEtaXP]);
    EXPECT_EQ(m.etay, 0.123);
    EXPECT_EQ(m.dpp, 0.0);
    ASSERT_GT(row[kRowEtaX], 1e-3);  // the bends give the markers dispersion to store
    // The definition of the same name holds the same record, ready to be saved.
    EXPECT_EQ(model.definedElements[static_cast<size_t>(ElementIndex(model.definedElements, e.name))].markerOptics, m);
  }
}

TEST(MarkerOverwrite, AStartFromEitherMarkerReproducesThePeriodicOptics) {
  LatticeModel model = MarkedCell();
  OpticsSession session;
  SelectStart(session.options, model, kStartPeriodic);
  AllocateOpticsTable(session.table, model);
  ASSERT_FALSE(OpticsRun(session, model, 0).AnyFailed());
  // A copy of the rows is the reference for both marker starts, each of which runs in a session of
  // its own.
  const std::vector<OpticsRow> periodic = session.table.columns[0];
  OverwriteMarkers(model, session.table, OpticsMarkerPositions(model));
  // The choices after kStartFinal select the markers, so these two are the forward and the
  // reversed one.
  for (const int choice : {kStartFinal + 1, kStartFinal + 2}) {
    OpticsSession from;
    // SelectStart returns the position of the chosen start, and the run must begin from that same
    // position.
    const int p = SelectStart(from.options, model, choice);
    AllocateOpticsTable(from.table, model);
    OpticsRun(from, model, p);
    // All rows are compared, including those upstream of the marker, so the run has to fill the
    // table in both directions. For the reversed marker this works only if the sign change of the
    // slopes is undone at the start.
    for (size_t j = 0; j < periodic.size(); ++j) {
      for (const int v : {kRowBetaX, kRowAlphaX, kRowBetaY, kRowAlphaY, kRowEtaX, kRowEtaXP}) {
        EXPECT_NEAR(from.table.columns[0][j][v], periodic[j][v], 1e-9) << "choice " << choice << " row " << j;
      }
    }
  }
}

TEST(MarkerOverwrite, PassesOverPositionsWithoutAMarker) {
  LatticeModel model = MarkedCell();
  OpticsSession session;
  SelectStart(session.options, model, kStartPeriodic);
  AllocateOpticsTable(session.table, model);
  OpticsRun(session, model, 0);
  const std::vector<Element> before = model.latticeElements;
  // -1 and 99 lie outside the line of nine elements, and 0 to 2 come before the first marker.
  const std::vector<int> notMarkers = {-1, 0, 1, 2, 99};
  OverwriteMarkers(model, session.table, notMarkers);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(model.latticeElements[i].markerOptics, before[i].markerOptics);
}

}  // namespace
}  // namespace zan
