// Magnet currents of a small ring with calibration and allocation files: the conversion
// against the calibration formulas worked by hand, the power-supply means, the trace, and
// the snapshot and device files byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/files/lattice_reader.h"
#include "core/files/side_files.h"
#include "studies/currents/currents_export.h"
#include "studies/currents/currents_table.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

// Magnetic rigidity in T m for the 3 GeV set in ring.zan, about 10.007. It must change together
// with that energy.
constexpr double kBrho = 3.0 / 0.299792458;

void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Eight decimals, the format in which the snapshot writes currents and slopes.
std::string Fixed8(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.8f", x);
  return buffer;
}

// Gives each test its own directory with a lattice, a calibration and an allocation file, already
// read into the model. The asserts in SetUp keep a test body from running on a ring that was not
// read or has no currents.
class Currents : public ::testing::Test {
 protected:
  void SetUp() override {
    // One case per kind of calibration: QCAL is linear, QSAT saturates, BCAL is for bends (MPOL=1)
    // and NOCAL has no TLIN.
    Write(tmp.path() / "cal.dat",
          "QCAL: LENG=0.5, TLIN=0.1, MPOL=2;\n"
          "QSAT: LENG=0.5, TLIN=0.1, ISAT=2000, AEXP=2, NEXP=1, MPOL=2;\n"
          "BCAL: LENG=1, TLIN=0.05, MPOL=1;\n"
          "NOCAL: LENG=1;\n");
    // PS_QF feeds two different elements, PS_B feeds two devices of the same element, and only QD
    // has negative polarity.
    Write(tmp.path() / "alloc.dat",
          "QF, QF-1, QCAL, x, pos, 1, PS_QF\n"
          "QF2, QF-2, QCAL, x, pos, 2, PS_QF\n"
          "QD, QD-1, QSAT, x, neg, 3, PS_QD\n"
          "B, B-1, BCAL, x, pos, 4, PS_B\n"
          "B, B-2, BCAL, x, pos, 5, PS_B\n"
          "SX, SX-1, NOCAL, x, pos, 6, PS_SX\n");
    // The side files are named here without their .dat ending. B stands twice in L1, matching its
    // two devices B-1 and B-2.
    Write(tmp.path() / "ring.zan",
          "{com test ring com} Energy = 3; CALIBRATION = cal; ALLOCATION = alloc;"
          "QF: Quadrupole, L = 0.5, K = 1.2; QF2: Quadrupole, L = 0.25, K = 2.4; QD: Quadrupole, L = 0.25, K = -1;"
          "B: Bending, L = 1, T = 10; SX: Sextupole, L = 0.2, K = 5; D: Drift, L = 1;"
          "L1: QF, D, QF2, D, QD, D, B, SX, B;");
    ASSERT_TRUE(ReadLatticeFile(tmp.path() / "ring.zan", model, log));
    ASSERT_TRUE(model.flags.currentsAvailable);
  }
  // The result refers into the table, which must outlive it. An unknown name records a failure and
  // falls back to the first supply, so the table must not be empty.
  const PowerSupplySummary& Supply(const CurrentTable& table, const std::string& name) {
    for (const PowerSupplySummary& s : table.supplies) {
      if (s.name == name) return s;
    }
    ADD_FAILURE() << "no supply " << name;
    return table.supplies.front();
  }

  testing::TempDir tmp;
  LatticeModel model;
  MessageLog log;
};

TEST_F(Currents, SuppliesGetTheMeanOfTheirMagnets) {
  CollectingTraceSink trace;
  const CurrentTable table = BuildCurrentTable(model, trace, log);
  ASSERT_EQ(table.supplies.size(), 4u);
  EXPECT_EQ(table.supplies[0].name, "PS_QF");  // order of first appearance
  // Quadrupoles: k L / LENG; linear calibration I = k Brho / TLIN.
  const double iqf = 1.2 * 0.5 / 0.5 * kBrho / 0.1, iqf2 = 2.4 * 0.25 / 0.5 * kBrho / 0.1;
  // Both magnets come to a strength of 1.2, since 2.4 * 0.25 / 0.5 equals 1.2 * 0.5 / 0.5, so
  // mean, minimum and maximum are all about 120.08.
  const PowerSupplySummary& qf = Supply(table, "PS_QF");
  EXPECT_EQ(qf.count, 2);
  EXPECT_NEAR(qf.meanCurrent, (iqf + iqf2) / 2, 1e-9 * iqf);
  EXPECT_NEAR(qf.minCurrent, std::min(iqf, iqf2), 1e-9 * iqf);
  EXPECT_NEAR(qf.maxCurrent, std::max(iqf, iqf2), 1e-9 * iqf);
  // The slope is relative to TLIN, so a linear calibration gives exactly 1.
  EXPECT_DOUBLE_EQ(qf.meanSlope, 1.0);
  // Bends: angle / LENG = 1/rho, MPOL 1: I = Brho / rho / TLIN for both magnets.
  const PowerSupplySummary& b = Supply(table, "PS_B");
  EXPECT_EQ(b.count, 2);
  // 10 degrees are 0.17453 rad, which gives a current of about 34.93.
  EXPECT_NEAR(b.meanCurrent, 10.0 * M_PI / 180.0 * kBrho / 0.05, 1e-9);
  // Polarity "neg": the current for -k, through the saturating calibration: the field at that
  // current, B = TLIN I / (1 + (I/ISAT)^2), gives back the strength.
  const PowerSupplySummary& qd = Supply(table, "PS_QD");
  // K L / LENG is -0.5 and the polarity turns it into +0.5, hence the positive current, about
  // 50.07.
  const double k = 1.0 * 0.25 / 0.5, i = qd.meanCurrent;
  EXPECT_GT(i, 0.0);
  EXPECT_NEAR(0.1 * i / (1.0 + std::pow(i / 2000.0, 2)) / kBrho, k, 1e-8 * k);
  // Derivative of I / (1 + (I/ISAT)^2), about 0.998 at this current.
  EXPECT_NEAR(qd.meanSlope, (1.0 - std::pow(i / 2000.0, 2)) / std::pow(1.0 + std::pow(i / 2000.0, 2), 2), 1e-12);
  // No transfer coefficient: current 0, counted all the same, and marked in the trace.
  EXPECT_EQ(Supply(table, "PS_SX").count, 1);
  EXPECT_EQ(Supply(table, "PS_SX").meanCurrent, 0.0);
  // The strength column shows K L / LENG = 5 * 0.2 / 1 = 1.000 even though no current can be
  // derived from it.
  EXPECT_NE(trace.Text().find("SX |    1.000 |    0.200 | SX-1 |    1.000 |    1.000 | ERROR (tlin=0)\n"), std::string::npos)
      << trace.Text();
  // Only the first six characters of the current, 120.08, are compared, so the number of further
  // decimals in the trace does not matter.
  EXPECT_NE(trace.Text().find("QF" + std::string(54, '-') + "\nQF |    0.500 |    0.500 | QF-1 |    1.200 |    1.200 |  " +
                              std::to_string(iqf).substr(0, 6)),
            std::string::npos)
      << trace.Text();
}

// Without saturation the inversion is exact: strength -> current -> strength to 1e-12.
TEST_F(Currents, LinearRoundTripIsExact) {
  for (const double k : {0.3, -1.7, 4.2}) {
    // Both directions must use the same energy, because the rigidity scales the result. The
    // negative strength checks that the sign survives.
    const double current = getIfromB(model.calibration[0], k, 3.0, log);
    EXPECT_NEAR(getBfromI(model.calibration[0], current, 3.0), k, 1e-12 * std::abs(k));
  }
}

TEST_F(Currents, MagnetsOfOneSupply) {
  const std::vector<SupplyMagnet> magnets = MagnetsOfSupply(model, "PS_QD", log);
  ASSERT_EQ(magnets.size(), 1u);
  EXPECT_EQ(magnets[0].element, "QD");
  EXPECT_EQ(magnets[0].device, "QD-1");
  EXPECT_EQ(magnets[0].calibration, "QSAT");
  EXPECT_EQ(PolarityCharacter(magnets[0].polarity), '-');
  // The strength keeps the sign it has in the lattice, -1 * 0.25 / 0.5; the polarity is reported
  // beside it and not applied.
  EXPECT_DOUBLE_EQ(magnets[0].strength, -0.5);
}

TEST_F(Currents, SnapshotAndDeviceFiles) {
  CollectingTraceSink trace;
  const CurrentTable table = BuildCurrentTable(model, trace, log);
  CurrentsExportData data;
  // The underscore becomes a dash in the channel names expected below, BX-1.
  data.photonBeams.push_back({"BX_1", 12.5, 3.25, 0.125});
  // The rename is keyed by the lower-case element name and replaces only the part after the tevol_
  // prefix.
  data.deviceRenames.push_back({"qd", "qdev"});
  std::vector<std::string> messages;
  const std::string snap = WriteSnapshot(model, table, data, "", messages);
  ASSERT_EQ(snap, tmp.path().string() + "/ring.snap");
  // No tune or chromaticity data were supplied, so two notes come before the message about the
  // written file.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "found no data for tune and tune matrix!");
  EXPECT_EQ(messages[1], "found no data for chromaticities and chroma matrix!");
  EXPECT_EQ(messages[2], "wrote " + snap);
  // The comment text of the lattice file becomes the comments entry, and the file name without its
  // ending, in capitals, becomes the optics name.
  std::string expected =
      "env{\nkeywords{RING,3.0000GeV}\n}\ncomments{test ring}\n\ndata{\n"
      "TEVOL-OPTIC:NAME-NOM.VAL{value{data{RING}} sevr{NO_ALARM}}\n"
      "TEVOL-OPTIC:E-NOM.VAL{value{data{3.0000}} sevr{NO_ALARM}}\n";
  // These channels are written as zeros when their data are absent, so the snapshot still lists
  // every one of them.
  for (const char* channel : {"QX-NOM", "QY-NOM", "CX-NOM", "CY-NOM", "QFX-FCTR", "QFY-FCTR", "QDX-FCTR", "QDY-FCTR",
                              "SFX-FCTR", "SFY-FCTR", "SDX-FCTR", "SDY-FCTR"}) {
    expected += std::string("TEVOL-OPTIC:") + channel + ".VAL{value{data{0.00000000}} sevr{NO_ALARM}}\n";
  }
  expected +=
      "BX-1:BD-BETAX{value{data{12.500}} servr{NO_ALARM}}\n"
      "BX-1:BD-BETAY{value{data{3.250}} servr{NO_ALARM}}\n"
      "BX-1:BD-DISPX{value{data{0.125}} servr{NO_ALARM}}\n";
  // The values come from the table itself, so this part checks order and formatting; the currents
  // are checked against the formulas in the supplies test.
  for (const PowerSupplySummary& s : table.supplies) {
    expected += s.name + ":I-NOM.VAL{value{data{" + Fixed8(s.meanCurrent) + "}} sevr{NO_ALARM}}\n";
    expected += s.name + ":B_I-GRAD.VAL{value{data{" + Fixed8(s.meanSlope) + "}} sevr{NO_ALARM}}\n";
  }
  expected += "}\n";
  // Binary mode keeps line ends untouched for the byte comparison.
  std::ifstream in(snap, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);

  messages.clear();
  const std::string dev = WriteDeviceFile(model, data, "", messages, log);
  ASSERT_EQ(dev, tmp.path().string() + "/ring.dev");
  std::string device = "{name TuneCoeff qx 0.00000000 qy 0.00000000 cx 0.00000000 cy 0.00000000 kfqx 0.00000000"
                       " kfqy 0.00000000 kdqx 0.00000000 kdqy 0.00000000 mfcx 0.00000000 mfcy 0.00000000"
                       " mdcx 0.00000000 mdcy 0.00000000}{";
  // One entry per element, so B appears once although it stands twice in the ring, and the drift
  // is left out. Quadrupoles carry their plain K, 2.4 for QF2 and not the 1.2 used for its
  // current, while the sextupole's 1.0 equals 5 * 0.2.
  device += "{name tevol_qf type 2 value 1.20000000}{name tevol_qf2 type 2 value 2.40000000}"
            "{name tevol_qdev type 2 value -1.00000000}{name tevol_b type 2 value 0.00000000}"
            "{name tevol_sx type 3 value 1.00000000}}";
  std::ifstream din(dev, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(din), {}), device);
}

}  // namespace
}  // namespace zan
