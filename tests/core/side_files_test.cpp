#include "core/files/side_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/files/lattice_reader.h"

namespace zan {
namespace {

// 0.299792458 GeV gives B rho = 1 T m exactly, so strengths equal fields in the checks below.
constexpr double kUnitRigidityEnergy = 0.299792458;

class SideFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zan_side_files_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    log_.SetSink(&sink_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  LatticeModel ReadWithSideFiles(const std::string& lattice) {
    LatticeModel model;
    model.workingDirectory = dir_.string() + "/";
    ReadLattice(lattice, model, log_);
    return model;
  }

  std::filesystem::path dir_;
  MessageLog log_;
  CollectingLogSink sink_;
};

TEST_F(SideFiles, CalibrationAndAllocationAreReadWithNamesInAnyCase) {
  Write("cal.dat",
        "QF: LENG=0.3, IMAX=200, BRES=0.001, TLIN=0.05, ISAT=150, AEXP=2, NEXP=0.5, MPOL=2, SFAC=3;\n"
        "SX: TLIN=1.5, MPOL=3, LENG=0.2\r\n"
        "\n"
        "bd: tlin=0.01;\n");
  Write("Alloc.dat",
        "QF1, QF1-DEV, QF, x, pos, 3, PS-QF\n"
        "qf2 , QF2-DEV, QF, x, Neg, 4, PS-QF, extra\n"
        "SX, SX-DEV, NOPE, x, ?, 1, PS-SX\n"
        "SX, SX-DEV2, , x, pos\n");
  const LatticeModel model = ReadWithSideFiles(
      "QF1: QUADRUPOLE; QF2: QUADRUPOLE; SX: SEXTUPOLE; CALIBRATION = cal; ALLOCATION = alloc.dat;");
  EXPECT_TRUE(sink_.lines.empty()) << sink_.lines.front();
  EXPECT_TRUE(model.flags.currentsAvailable);

  ASSERT_EQ(model.calibration.size(), 4u);  // every line gives an entry, the empty one too
  const CalibrationEntry& qf = model.calibration[0];
  EXPECT_EQ(qf.name, "QF");
  EXPECT_EQ(qf.length, 0.3);
  EXPECT_EQ(qf.imax, 200.0);
  EXPECT_EQ(qf.bres, 0.001);
  EXPECT_EQ(qf.tlin, 0.05);
  EXPECT_EQ(qf.invIsat, 1.0 / 150.0);
  EXPECT_EQ(qf.aexp, 2.0);
  EXPECT_EQ(qf.nexp, 0.5);
  EXPECT_EQ(qf.mpol, 2);
  EXPECT_EQ(qf.sfac, 3);
  const CalibrationEntry& sx = model.calibration[1];
  EXPECT_EQ(sx.tlin, 1.5);
  EXPECT_EQ(sx.mpol, 3);
  EXPECT_EQ(sx.length, 0.0);  // the last part is read only when closed by ";"
  EXPECT_EQ(model.calibration[2].name, "");
  EXPECT_EQ(model.calibration[2].imax, 1000000.0);
  EXPECT_EQ(model.calibration[3].name, "BD");
  EXPECT_EQ(model.calibration[3].tlin, 0.01);

  const std::vector<AllocationEntry>& qf1 = model.definedElements[0].allocation;
  ASSERT_EQ(qf1.size(), 1u);
  EXPECT_EQ(qf1[0].device, "QF1-DEV");
  EXPECT_EQ(qf1[0].powerSupply, "PS-QF");
  EXPECT_EQ(qf1[0].calibration, 0);
  EXPECT_EQ(qf1[0].polarity, 1);
  EXPECT_EQ(qf1[0].number, 3);
  const std::vector<AllocationEntry>& qf2 = model.definedElements[1].allocation;
  ASSERT_EQ(qf2.size(), 1u);
  EXPECT_EQ(qf2[0].polarity, -1);
  EXPECT_EQ(qf2[0].powerSupply, "PS-QF, EXTRA");  // the rest of the line
  const std::vector<AllocationEntry>& sxa = model.definedElements[2].allocation;
  ASSERT_EQ(sxa.size(), 2u);
  EXPECT_EQ(sxa[0].calibration, -1);
  EXPECT_EQ(sxa[0].polarity, 0);
  EXPECT_EQ(sxa[1].calibration, -1);  // not the entry of the empty calibration line
  EXPECT_EQ(sxa[1].number, 0);        // missing fields are empty
  EXPECT_EQ(sxa[1].powerSupply, "");
}

TEST_F(SideFiles, AMissingFileClearsTheCurrentsFlag) {
  Write("cal.dat", "QF: TLIN=1;\n");
  const LatticeModel model = ReadWithSideFiles("Q: QUADRUPOLE; CALIBRATION = cal; ALLOCATION = nothing;");
  EXPECT_EQ(model.calibration.size(), 1u);
  EXPECT_FALSE(model.flags.currentsAvailable);
  EXPECT_EQ(sink_.lines, std::vector<std::string>{" WARNING allocation file " + dir_.string() +
                                                  "/NOTHING.dat does not exist"});
}

TEST_F(SideFiles, InvalidValuesAreReportedAndLeftAtTheirDefaults) {
  const std::vector<CalibrationEntry> table = ParseCalibrationText("Q: TLIN=abc, MPOL=1E20, AEXP=3;", log_);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].tlin, 0.0);
  EXPECT_EQ(table[0].mpol, 0);
  EXPECT_EQ(table[0].aexp, 3.0);
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{" WARNING calibration file line 1: invalid value \"TLIN=ABC\" ignored",
                                                   " WARNING calibration file line 1: invalid value \"MPOL=1E20\" ignored"}));
}

TEST(SideFileName, AppendsDatUnlessPresent) {
  EXPECT_EQ(SideFileName("/w/", "CAL"), "/w/CAL.dat");
  EXPECT_EQ(SideFileName("/w/", "CAL.DAT"), "/w/CAL.DAT");
  EXPECT_EQ(SideFileName("/w/", std::string(120, 'A')), "/w/" + std::string(100, 'A') + ".dat");
}

// A saturating magnet type: with I = ISAT, AEXP = 2, NEXP = 1/2 the saturation factor is
// sat = 1 + (I/ISAT)^2 = 2, so B = TLIN I / sqrt(2).
CalibrationEntry Saturating(double isat) {
  CalibrationEntry e;
  e.tlin = 0.01;
  e.invIsat = 1.0 / isat;
  e.aexp = 2.0;
  e.nexp = 0.5;
  e.mpol = 2;
  return e;
}

// Closed-form values; a few ulp of pow and sqrt separate them from the code's arithmetic.
constexpr double kTolerance = 1e-15;

TEST(Excitation, FieldFromCurrentInClosedForm) {
  const CalibrationEntry e = Saturating(100.0);
  EXPECT_NEAR(getBfromI(e, 100.0, kUnitRigidityEnergy), 1.0 / std::sqrt(2.0), kTolerance);
  EXPECT_NEAR(getBfromI(e, -100.0, kUnitRigidityEnergy), -1.0 / std::sqrt(2.0), kTolerance);
  CalibrationEntry sextupole = e;
  sextupole.mpol = 3;  // divided by (3-1)! = 2
  EXPECT_NEAR(getBfromI(sextupole, 100.0, kUnitRigidityEnergy), 0.5 / std::sqrt(2.0), kTolerance);
  // Without saturation: B = BRES + TLIN |I|, at 3 GeV divided by B rho = 3e9/299792458 T m.
  CalibrationEntry linear;
  linear.bres = 0.002;
  linear.tlin = 0.02;
  EXPECT_NEAR(getBfromI(linear, 50.0, 3.0), 1.002 * 299792458.0 / 3e9, kTolerance);
  EXPECT_NEAR(getBfromI(linear, 0.0, 3.0), 0.002 * 299792458.0 / 3e9, kTolerance);
}

TEST(Excitation, RelativeSlopeMatchesTheDerivativeOfTheSaturationCurve) {
  // d/dI [I / sqrt(1 + (I/100)^2)] at I = 100 is 1/sqrt(2) - 1/(2 sqrt(2)) = 1/(2 sqrt(2)).
  EXPECT_NEAR(getdBdI(Saturating(100.0), 100.0), 1.0 / (2.0 * std::sqrt(2.0)), kTolerance);
  EXPECT_EQ(getdBdI(CalibrationEntry{}, 100.0), 1.0);  // no saturation: slope 1
}

TEST(Excitation, CurrentFromStrength) {
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  // Linear: I = ((MPOL-1)! k B rho - BRES) / TLIN = (0.5 - 0.1) / 0.01.
  CalibrationEntry linear;
  linear.bres = 0.1;
  linear.tlin = 0.01;
  EXPECT_NEAR(getIfromB(linear, 0.5, kUnitRigidityEnergy, log), 40.0, 1e-12);
  linear.tlin = 0.0;
  EXPECT_EQ(getIfromB(linear, 0.5, kUnitRigidityEnergy, log), 0.0);

  // Weak saturation: k = TLIN 100 / sqrt(1.01) is reached at I = 100 A. The bisection stops
  // when its step falls below 1e-6 A, so the result lies within twice that.
  const CalibrationEntry weak = Saturating(1000.0);
  EXPECT_NEAR(getIfromB(weak, 1.0 / std::sqrt(1.01), kUnitRigidityEnergy, log), 100.0, 2e-6);
  EXPECT_NEAR(getIfromB(weak, -1.0 / std::sqrt(1.01), kUnitRigidityEnergy, log), -100.0, 2e-6);
  EXPECT_TRUE(sink.lines.empty());

  // Strong saturation: the root (I = 100 A) lies beyond 1.2 times the linear estimate 70.7 A.
  const double k = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(getIfromB(Saturating(100.0), k, kUnitRigidityEnergy, log), k / 0.01, 1e-9);
  EXPECT_EQ(sink.lines, std::vector<std::string>{" ERROR getIfromB > ERROR: bracketing failed - use linear inversion !"});
}

}  // namespace
}  // namespace zan
