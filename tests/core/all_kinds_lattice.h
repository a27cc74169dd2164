// A lattice that uses every element kind, for the writer and export tests.
#pragma once

#include "core/model/lattice_model.h"
#include "tests/core/lattice_builder.h"

namespace zan {

// Every kind with parameters off their defaults, expressions, variables, repeated and inverted
// segment items, a reference to a segment defined later, side files and the global values.
inline LatticeModel AllKindsLattice() {
  LatticeBuilder b;
  LatticeModel& m = b.model;
  // Nothing is read from disk here, so the file name and the paths beside it are set by hand.
  m.latticeFileName = "/nowhere-zan/all_kinds.zan";
  m.workingDirectory = "/nowhere-zan/";
  m.allocationFile = "/nowhere-zan/PS_ALLOC.DAT";
  m.calibrationFile = "/nowhere-zan/MAGNETS.DAT";
  m.glob.title = "All Kinds, Test Ring";
  m.glob.energy = 2.75;
  // These values are sums of powers of two, so a double holds each exactly and rounding can only
  // come from the writer's number format.
  m.glob.initialOptics.initial = {10.5, -1.25, 4.0, 0.5, 0.125, 0.0625, 0.03125, -0.015625};
  m.glob.initialOptics.orbitInitial = {0.001, -0.002, 0.0005, 0.0001};
  m.glob.initialOptics.dpp = 0.01;
  // Value and expression are both set by hand and nothing here evaluates them: KD needs -1.87
  // because -KQ*1.1 gives that with KQ = 1.7.
  m.variables = {{"PHI", 22.5, "", false, -1},
                 {"KQ", 1.7, "", false, -1},
                 {"KD", -1.7 * 1.1, "-KQ*1.1", false, -1},
                 {"LQ", 0.3, "", false, -1},
                 {"THIRD", 1.0 / 3.0, "", false, -1},
                 {"SUM", 22.5, "PHI + KQ", false, -1}};  // blanks: the value is PHI's

  // Each reference from Add is finished with before the next Add, so nothing here depends on
  // references staying valid while the element list grows.
  Element& d1 = b.Add("D1", kDrift, 1.25);
  d1.apertureX = 30.0;
  d1.apertureY = 12.75;
  b.Add("M1", kMarker);
  Element& qf = b.Add("QF", kQuadrupole, 0.3);
  qf.lengthExpr = MakeExpr("LQ");
  qf.quad.k = 1.7;
  qf.quad.kExpr = MakeExpr("KQ");
  Element& qd = b.Add("QD", kQuadrupole, 0.3);
  qd.quad.k = -1.7 * 1.1;
  qd.quad.kExpr = MakeExpr("KD");
  // The 45 degrees passed in must agree with 2*PHI, PHI being 22.5; likewise edge1 agrees with
  // PHI, while edge2 is a plain number without an expression.
  Element& ba = b.AddBend("BA", 1.5, 45.0);
  ba.bend.angleExpr = MakeExpr("2*PHI");
  ba.bend.k = -0.25;
  ba.bend.edge1 = 22.5 * kDegree;
  ba.bend.edge1Expr = MakeExpr("PHI");
  ba.bend.edge2 = 5.25 * kDegree;
  ba.bend.gap = 0.025;
  ba.bend.k1in = 0.5;
  ba.bend.k1ex = 0.4;
  ba.bend.k2in = 0.125;
  ba.bend.k2ex = 0.25;
  Element& bs = b.AddBend("BS", 1.0, 10.0);
  bs.bend.k1in = bs.bend.k1ex = 0.5;  // no gap: fringe integrals are not written
  bs.bend.k2in = 0.3;
  Element& sf = b.Add("SF", kSextupole, 0.2);
  sf.sext.k = 12.5;
  sf.sext.slices = 4;
  b.Add("SO", kSolenoid, 0.5).solenoid.ks = 0.125;
  Element& un = b.Add("UN", kUndulator, 2.0);
  // Filled by position: the numbers must follow the order of the members, here and in the other
  // braced assignments below.
  un.undulator = {0.05, 1.25, 0.011, 0.625, 0.5, 0.375};
  Element& sp = b.Add("SP", kSeptum, 0.75);
  sp.septum = {3.5 * kDegree, 12.5, 2.25};
  Element& ki = b.Add("KI", kKicker, 0.4);
  ki.kicker = {0.0015, 0.012, 2.5e-6, 2};
  Element& om = b.Add("OM", kOpticsMarker);
  om.markerOptics = {12.5, -0.5, 3.0, 0.25, 0.125, 0.0625, 0.0, 0.0,
                     0.001, 0.002, 0.003, 0.004, 0.005};  // orbit and dpp are not written
  Element& co = b.Add("CO", kCombined, 0.8);
  co.combined.angle = 5.0 * kDegree;
  co.combined.edge1 = co.combined.edge2 = 2.5 * kDegree;
  co.combined.k = -0.75;
  co.combined.gap = 0.02;
  co.combined.k1in = co.combined.k1ex = 0.45;
  co.combined.m = 35.5;
  co.combined.slices = 8;
  Element& cn = b.Add("CN", kCombined, 0.4);
  cn.combined.angle = 2.0 * kDegree;
  cn.combined.slices = 4;  // without sextupole component N is not written
  Element& xb = b.Add("XB", kPhotonBeam);
  xb.photon = {25.0, 1, 1};
  // XN keeps its defaults, beside XB with values of its own.
  b.Add("XN", kPhotonBeam);
  Element& gd = b.Add("GD", kGirder);
  gd.girder = {2, 0.125};
  Element& oc = b.Add("OC", kMultipole);
  oc.multipole = {-141.6476, 4};
  Element& mp = b.Add("MP", kMultipole);
  mp.multipole = {0.5, 0};
  b.Add("BPM", kMonitor);
  b.Add("HC", kHCorrector).corrector.kick = 0.001;
  b.Add("VC", kVCorrector).corrector.kick = 0.002;

  // Places every element defined above at least once, 23 items in all because D1 comes twice.
  b.AddSegment("CELL", {"D1", "QF", "D1", "BA", "SF", "SO", "UN", "SP", "KI", "OM", "CO", "CN",
                        "XB", "XN", "GD", "OC", "MP", "BPM", "HC", "VC", "QD", "M1", "BS"});
  // Repeated, inverted, both at once, and a segment defined only below. Written out, ARC stands
  // for 6*23 + 2 + 1 + 2 = 143 elements.
  b.AddSegment("ARC", {"2*CELL", "-CELL", "-3*CELL", "LATER", "-D1", "2*QF"});
  b.AddSegment("LATER", {"D1", "D1"});
  // Inverting ARC also turns its already inverted items, such as -CELL, round again.
  b.AddSegment("RING", {"ARC", "-ARC"}, 12);
  // m refers into the local builder, so the return copies the model before b is destroyed.
  return m;
}

}  // namespace zan
