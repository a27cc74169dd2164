// Checks a lattice's MAD-X export: well-formed input of the accepted MAD-X subset, every
// element with ZAN's parameters in MAD-X units (within the written precision), and the used
// beam line running through the same elements in the same order as ZAN's expansion, with the
// mirrored copy wherever ZAN traverses an asymmetric bend backwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/expansion/expansion.h"
#include "core/files/export_inversion.h"
#include "core/files/lattice_writer.h"
#include "tests/core/madx_subset.h"

namespace zan::testing {

inline std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Half a unit of the last digit FormatFixed(p, d) writes, plus decimal-to-binary rounding.
inline double FixedPrecision(double x, int p, int d) {
  double unit = std::pow(10.0, -d);
  if (x != 0.0) unit = std::max(unit, std::pow(10.0, std::floor(std::log10(std::fabs(x))) - p + 1));
  return 0.5 * unit + 4e-16 * std::fabs(x);
}

// The angle expressions are scaled by dtor, written with 7 significant digits (relative error
// below 1.5e-7): the tolerance of an angle given by an expression includes it.
inline double AnglePrecision(double radians, const ExprRef& expression) {
  return FixedPrecision(radians, 9, 8) + (expression ? 1.5e-7 * std::fabs(radians) : 0.0);
}

inline double Attribute(const MadxElement& x, const std::string& key) {
  const auto it = x.attributes.find(key);
  EXPECT_NE(it, x.attributes.end()) << "no attribute " << key;
  return it == x.attributes.end() ? 0.0 : it->second;
}

inline void ExpectMadxBend(const Element& e, const MadxElement& x, bool mirrored) {
  const bool combined = e.kind == kCombined;
  const double angle = combined ? e.combined.angle : e.bend.angle;
  double edge1 = combined ? e.combined.edge1 : e.bend.edge1;
  double edge2 = combined ? e.combined.edge2 : e.bend.edge2;
  const ExprRef& angleExpr = combined ? e.combined.angleExpr : e.bend.angleExpr;
  ExprRef edge1Expr = combined ? e.combined.edge1Expr : e.bend.edge1Expr;
  ExprRef edge2Expr = combined ? e.combined.edge2Expr : e.bend.edge2Expr;
  const double k = combined ? e.combined.k : e.bend.k;
  const double gap = combined ? e.combined.gap : e.bend.gap;
  double k1in = combined ? e.combined.k1in : e.bend.k1in;
  double k1ex = combined ? e.combined.k1ex : e.bend.k1ex;
  if (mirrored) {
    std::swap(edge1, edge2);
    std::swap(edge1Expr, edge2Expr);
    std::swap(k1in, k1ex);
  }
  EXPECT_EQ(x.type, "sbend");
  EXPECT_NEAR(Attribute(x, "angle"), angle, AnglePrecision(angle, angleExpr));
  EXPECT_NEAR(Attribute(x, "e1"), edge1, AnglePrecision(edge1, edge1Expr));
  EXPECT_NEAR(Attribute(x, "e2"), edge2, AnglePrecision(edge2, edge2Expr));
  EXPECT_NEAR(Attribute(x, "k1"), k, FixedPrecision(k, 9, 6));
  size_t attributes = 5;
  if (gap != 0.0) {
    EXPECT_NEAR(Attribute(x, "hgap"), gap / 2.0, FixedPrecision(gap / 2.0, 9, 7));
    ++attributes;
    if (k1in != k1ex || k1in != 0.0) {
      EXPECT_NEAR(Attribute(x, "fint"), k1in, FixedPrecision(k1in, 6, 4));
      ++attributes;
    }
    if (k1in != k1ex) {
      EXPECT_NEAR(Attribute(x, "fintx"), k1ex, FixedPrecision(k1ex, 6, 4));
      ++attributes;
    }
  }
  if (combined && e.combined.m != 0.0) {
    // k2 = B''/(B rho) = 2 m, written with 8 significant digits.
    EXPECT_NEAR(Attribute(x, "k2"), 2.0 * e.combined.m, 1e-7 * std::fabs(e.combined.m));
    ++attributes;
  }
  EXPECT_EQ(x.attributes.size(), attributes);
}

// One ZAN element and its MAD-X definition.
inline void ExpectMadxElement(const Element& e, const MadxElement& x, bool mirrored) {
  SCOPED_TRACE(e.name);
  const bool hasLength = e.length != 0.0;
  if (x.attributes.count("l")) {
    EXPECT_NEAR(x.attributes.at("l"), e.length, FixedPrecision(e.length, 8, 6));
  }
  switch (e.kind) {
    case kDrift:
      EXPECT_EQ(x.type, "drift");
      break;
    case kQuadrupole:
      EXPECT_EQ(x.type, "quadrupole");
      EXPECT_NEAR(Attribute(x, "k1"), e.quad.k, FixedPrecision(e.quad.k, 9, 6));
      break;
    case kBending:
    case kCombined:
      ExpectMadxBend(e, x, mirrored);
      break;
    case kSextupole:
      EXPECT_EQ(x.type, "sextupole");
      EXPECT_NEAR(Attribute(x, "k2"), 2.0 * e.sext.k, FixedPrecision(2.0 * e.sext.k, 9, 6));
      break;
    case kMultipole: {
      EXPECT_EQ(x.type, "multipole");
      // The n-th coefficient, (n-1)! BnL; an order below 1 kicks like a dipole.
      const int n = std::max(e.multipole.order, 1);
      double factorial = 1.0;
      for (int i = 2; i < n; ++i) factorial *= i;
      ASSERT_EQ(x.knl.size(), static_cast<size_t>(n));
      for (int i = 0; i + 1 < n; ++i) EXPECT_EQ(x.knl[static_cast<size_t>(i)], 0.0);
      const double value = factorial * e.multipole.bnl;
      EXPECT_NEAR(x.knl.back(), value, std::max(5e-5, 5e-6 * std::fabs(value)));
      break;
    }
    case kMonitor:
      EXPECT_EQ(x.type, "monitor");
      break;
    case kHCorrector:
      EXPECT_EQ(x.type, "hkicker");
      break;
    case kVCorrector:
      EXPECT_EQ(x.type, "vkicker");
      break;
    default:  // Marker, and the kinds MAD-X has no element for: a drift or a marker
      EXPECT_EQ(x.type, hasLength ? "drift" : "marker");
      break;
  }
}

inline void ExpectValidMadxExport(const LatticeModel& model) {
  const std::string text = LowerCase(GenerateLatticeText(model, LatticeFormat::kMadX));
  MadxInput in = ParseMadx(text);
  for (const std::string& error : in.errors) ADD_FAILURE() << error;
  ASSERT_FALSE(model.segments.empty());
  const std::string last = LowerCase(model.segments.back().name);
  EXPECT_EQ(in.used, last);
  EXPECT_EQ(in.twissSequence, last);
  EXPECT_EQ(in.beamParticle, "electron");
  EXPECT_NEAR(in.beamEnergy, model.glob.energy, 0.5e-6 * model.glob.energy);
  EXPECT_TRUE(in.stopped);

  for (const Element& e : model.definedElements) {
    const auto x = in.elements.find(LowerCase(e.name));
    ASSERT_NE(x, in.elements.end()) << e.name;
    ExpectMadxElement(e, x->second, false);
    const auto mirror = in.elements.find("i_" + LowerCase(e.name));
    ASSERT_EQ(mirror != in.elements.end(), IsAsymmetricBend(e)) << e.name;
    if (IsAsymmetricBend(e)) ExpectMadxElement(e, mirror->second, true);
  }

  // The used line, element by element, against ZAN's expansion of the same segment.
  LatticeModel expanded = model;
  expanded.activeSegment = model.segments.back().name;
  MessageLog log;
  ASSERT_TRUE(ExpandLattice(expanded, log));
  const std::vector<std::string> positions = in.Expand(in.used);
  for (const std::string& error : in.errors) ADD_FAILURE() << error;
  ASSERT_EQ(positions.size(), static_cast<size_t>(expanded.LatticeCount()));
  for (int p = 1; p <= expanded.LatticeCount(); ++p) {
    const LatticeEntry& entry = expanded.lattice[static_cast<size_t>(p)];
    // The expansion gives each monitor MON and corrector CH, CV a name of its own.
    const Element& used = expanded.latticeElements[static_cast<size_t>(entry.element)];
    const std::string name = !used.instance           ? entry.name
                             : used.kind == kMonitor  ? "MON"
                             : used.kind == kHCorrector ? "CH"
                                                        : "CV";
    const int def = ElementIndex(model.definedElements, name);
    ASSERT_GE(def, 0) << name;
    const bool mirrored =
        entry.orientation < 0 && IsAsymmetricBend(model.definedElements[static_cast<size_t>(def)]);
    EXPECT_EQ(positions[static_cast<size_t>(p - 1)], (mirrored ? "i_" : "") + LowerCase(name))
        << "position " << p;
  }
}

}  // namespace zan::testing
