// The floor plan of a ring of 10,000 positions: coordinates, polygons and the three tables.
#include <benchmark/benchmark.h>

#include "core/expansion/expansion.h"
#include "studies/geometry/geometry_floor.h"
#include "studies/geometry/geometry_polygons.h"
#include "studies/geometry/geometry_tables.h"
#include "tests/core/lattice_builder.h"

namespace zan {
namespace {

// 1000 cells of 10 positions with two bends each.
LatticeModel TenThousandPositionRing() {
  LatticeBuilder b;
  b.Add("QF", kQuadrupole, 0.2).quad.k = 1.2;
  b.Add("QD", kQuadrupole, 0.2).quad.k = -1.2;
  b.Add("D", kDrift, 0.5);
  // The angle is in degrees: 1000 cells with two bends each give 2000 bends of 0.18, which add up
  // to 360, so the ring turns through one full circle.
  b.AddBend("B", 1.0, 360.0 / 2000.0);
  b.Add("SF", kSextupole, 0.2);
  b.Add("SD", kSextupole, 0.2);
  b.AddSegment("CELL", {"QF", "D", "SF", "B", "D", "QD", "D", "SD", "B", "D"});
  b.AddSegment("RING", {"1000*CELL"});
  MessageLog log;
  // The segments are only definitions until this call turns them into the list of positions, so it
  // has to come after the last AddSegment.
  ExpandLattice(b.model, log);
  // The model is a member of a local object, which a plain return would copy; the move avoids
  // duplicating 10,000 positions.
  return std::move(b.model);
}

void BM_FloorPlan(benchmark::State& state) {
  const LatticeModel model = TenThousandPositionRing();
  for (auto _ : state) benchmark::DoNotOptimize(ComputeFloorPlan(model, 0.0, 0.0, 0.0));
}
BENCHMARK(BM_FloorPlan)->Unit(benchmark::kMillisecond);

void BM_FloorPolygons(benchmark::State& state) {
  const LatticeModel model = TenThousandPositionRing();
  // Computed once ahead of the loop, so the measured time covers the polygons alone.
  const FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
  for (auto _ : state) benchmark::DoNotOptimize(BuildFloorPolygons(model, plan, GeometrySizes{}));
}
BENCHMARK(BM_FloorPolygons)->Unit(benchmark::kMillisecond);

void BM_GeometryTables(benchmark::State& state) {
  const LatticeModel model = TenThousandPositionRing();
  FloorPlan plan = ComputeFloorPlan(model, 0.0, 0.0, 0.0);
  const std::vector<FloorPolygon> polygons = BuildFloorPolygons(model, plan, GeometrySizes{});
  for (auto _ : state) {
    // Clears the marks left on the shared plan, so that each iteration starts from the same state;
    // this pass over the elements is part of the measured time.
    for (GeometryElement& g : plan.elements) g.listed = false;
    benchmark::DoNotOptimize(PositionTableText(plan));
    benchmark::DoNotOptimize(PolygonTableText(polygons));
    benchmark::DoNotOptimize(SurveyListText(model, plan));
  }
}
BENCHMARK(BM_GeometryTables)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zan
