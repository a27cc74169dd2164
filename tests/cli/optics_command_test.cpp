// "zan optics" from the lattice file to the files on disk: the structure of every file, the
// example ring against closed-form results, the shared reference rings against another code's
// numbers, gnuplot running the generated command file, and the TFS table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/zan_cli.h"
#include "core/text/format.h"
#include "tests/cli/run_zan.h"
#include "tests/core/temp_dir.h"
#include "tests/reference_json.h"
#include "tests/optics/tfs_reader.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using test::RunZanWords;
using test::ZanRun;
using testing::TempDir;

const fs::path kExample = fs::path(ZAN_SOURCE_DIR) / "examples" / "dba_ring.zan";
const fs::path kShared = ZAN_SHARED_DIR;

// Half a unit in the last decimal of the files' 12:6 and fixed(12, 6) numbers.
constexpr double kSixDecimals = 5e-7;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The numbers of a line of fixed-width fields.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> values;
  std::istringstream in(line);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// The values of "_data.txt" by label (the 31-character label without its blanks) and of the
// radiation integral lines by "I1" ... "I5".
std::map<std::string, double> DataValues(const std::string& text) {
  std::map<std::string, double> values;
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 4; i < lines.size(); ++i) {  // after the title and the lattice name
    const std::string& line = lines[i];
    if (line.starts_with("      I")) {
      values[line.substr(6, 2)] = std::stod(line.substr(17));
    } else if (line.size() > 31 && line[31] != ' ') {
      values[TrimSpaces(line.substr(0, 31))] = std::stod(line.substr(31));
    }
  }
  return values;
}

// The sections of "_beta.txt".
struct BetaFile {
  int positions = 0;
  std::vector<std::string> elementLines;
  std::vector<std::vector<double>> rows;  // N + 1 rows of 11 values
  std::vector<double> range;              // smin, smax, ds
  std::vector<std::string> curveLines;
  std::string error;
};

BetaFile ReadBetaFile(const std::string& text) {
  BetaFile b;
  const std::vector<std::string> lines = Lines(text);
  auto fail = [&b](const std::string& why) {
    b.error = why;
    return b;
  };
  if (lines.size() < 7) return fail("too short");
  b.positions = std::stoi(lines[0]);
  const size_t n = static_cast<size_t>(b.positions);
  size_t i = 7;
  if (lines.size() < i + n + 4 + n + 1 + 3 + 1) return fail("too short for its count");
  b.elementLines.assign(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i + n));
  i += n;
  if (lines[i] != "# Done with magnet listing." || lines[i + 3].rfind("#          s,", 0) != 0) {
    return fail("no optics header after the element lines");
  }
  if (std::stoi(lines[i + 4]) != b.positions) return fail("second count differs");
  i += 5;
  for (size_t j = 0; j <= n; ++j) b.rows.push_back(Numbers(lines[i + j]));
  i += n + 1;
  if (lines[i] != "# Startt,end and resolution of the beta data:") return fail("no curve header");
  b.range = Numbers(lines[i + 2]);
  b.curveLines.assign(lines.begin() + static_cast<long>(i + 3), lines.end() - 1);
  if (lines.back() != "# end of file.") return fail("no end line");
  return b;
}

// "zan optics" into a fresh directory.
struct OpticsOutput {
  TempDir dir;
  ZanRun run;
  std::string Read(const std::string& name) const { return testing::ReadText(dir / name); }
};

std::unique_ptr<OpticsOutput> RunOptics(const fs::path& lattice, std::vector<std::string> options = {}) {
  auto output = std::make_unique<OpticsOutput>();
  std::vector<std::string> words{"optics", lattice.string(), "--out", output->dir.path().string()};
  words.insert(words.end(), options.begin(), options.end());
  output->run = RunZanWords(words);
  return output;
}

// ---- The example ring: structure and closed-form results ----------------------------------

// 12 cells of a half cell (18 positions), the centre marker and the reversed half cell.
constexpr int kExamplePositions = 12 * (2 * 18 + 1);
constexpr double kExampleLength = 190.8;
constexpr double kBendAngle = std::numbers::pi / 12.0;  // 15 degrees
constexpr double kBendRadius = 2.0 / kBendAngle;        // 2 m long bends
constexpr double kEnergy = 3.0;                         // GeV
// Radiation constants from CODATA 2018 values (Sands, SLAC-121): C_gamma = 4 pi r_e / 3 (m c^2)^3,
// C_q = 55 hbar c / (32 sqrt(3) m c^2).
constexpr double kElectronRestEnergy = 0.51099895000e-3;  // GeV
constexpr double kElectronRadius = 2.8179403262e-15;      // m
constexpr double kHbarC = 1.973269804e-16;                // GeV m
const double kCgamma = 4 * std::numbers::pi * kElectronRadius / (3 * std::pow(kElectronRestEnergy, 3));
const double kCq = 55.0 * kHbarC / (32.0 * std::sqrt(3.0) * kElectronRestEnergy);

TEST(ZanOptics, ExampleRingFiles) {
  const auto output = RunOptics(kExample, {"--table", "tfs"});
  ASSERT_EQ(output->run.code, cli::kExitOk) << output->run.err;
  EXPECT_EQ(testing::DirectoryNames(output->dir.path()),
            (std::vector<std::string>{"dba_ring_beta.gp", "dba_ring_beta.out", "dba_ring_beta.txt",
                                      "dba_ring_data.html", "dba_ring_data.txt", "dba_ring_mag.txt",
                                      "dba_ring_mcod.out", "dba_ring_optics.tfs"}));
  const std::string base = (output->dir / "dba_ring").string();
  EXPECT_NE(output->run.out.find("Lattice parameters, betas and magnet data written to " + base +
                                 "_data/_beta/_mag.txt\n"),
            std::string::npos);
  EXPECT_NE(output->run.out.find("Data exported for GNUplot postprocessing (.gp, .out)\n"), std::string::npos);
  EXPECT_NE(output->run.out.find("Optics table written to " + base + "_optics.tfs\n"), std::string::npos);
  // The parameter table: one row per line, label, unit and value.
  EXPECT_NE(output->run.out.find("\nTuneX                   10.23912\n"), std::string::npos) << output->run.out;
  EXPECT_NE(output->run.out.find("\nEmitXo     [nm rd]       165.444\n"), std::string::npos) << output->run.out;

  const BetaFile beta = ReadBetaFile(output->Read("dba_ring_beta.txt"));
  ASSERT_EQ(beta.error, "");
  EXPECT_EQ(beta.positions, kExamplePositions);
  EXPECT_EQ(beta.elementLines.front(), "    0.000000    2.600000       0    D0");
  EXPECT_EQ(beta.elementLines.back(), "  188.200000  190.800000       0    D0");
  for (const auto& row : beta.rows) ASSERT_EQ(row.size(), 11u);
  EXPECT_EQ(beta.range, (std::vector<double>{0.0, kExampleLength, 0.0954}));
  // The curves of "_beta.out" are those of "_beta.txt"; one point at least per 0.0954 m.
  EXPECT_EQ(Lines(output->Read("dba_ring_beta.out")), beta.curveLines);
  EXPECT_GT(beta.curveLines.size(), 2000u);
  EXPECT_EQ(Lines(output->Read("dba_ring_mcod.out")).size(), static_cast<size_t>(kExamplePositions) + 1);

  // Four quadrupoles, one bend and two sextupoles per half cell.
  const std::vector<std::string> magnets = Lines(output->Read("dba_ring_mag.txt"));
  std::map<char, int> kinds;
  for (size_t i = 1; i + 1 < magnets.size(); ++i) ++kinds[magnets[i][0]];
  EXPECT_EQ(kinds, (std::map<char, int>{{'q', 96}, {'b', 24}, {'s', 48}}));
  EXPECT_EQ(magnets.front(), "    3.000000");
  EXPECT_EQ(magnets.back(), "x end  190.800000");

  const test::TfsTable tfs = test::ReadTfs(output->Read("dba_ring_optics.tfs"));
  ASSERT_EQ(tfs.error, "");
  EXPECT_EQ(tfs.rows.size(), static_cast<size_t>(kExamplePositions) + 1);
  EXPECT_EQ(tfs.headers.at("SEQUENCE"), "RING");
}

TEST(ZanOptics, ExampleRingAgainstClosedForms) {
  const auto output = RunOptics(kExample, {"--table", "tfs"});
  ASSERT_EQ(output->run.code, cli::kExitOk) << output->run.err;
  std::map<std::string, double> data = DataValues(output->Read("dba_ring_data.txt"));
  const test::TfsTable tfs = test::ReadTfs(output->Read("dba_ring_optics.tfs"));
  ASSERT_EQ(tfs.error, "");

  EXPECT_NEAR(data["Circumference           [m]"], kExampleLength, kSixDecimals);
  EXPECT_EQ(data["Energy                  [GeV]"], kEnergy);
  // Isomagnetic ring of 24 equal bends: I2 = 2 pi / rho, I3 = 2 pi / rho^2 (written to 10
  // significant digits).
  EXPECT_NEAR(data["I2"], 2 * std::numbers::pi / kBendRadius, 1e-9);
  EXPECT_NEAR(data["I3"], 2 * std::numbers::pi / (kBendRadius * kBendRadius), 1e-9);
  // Energy loss U0 = C_gamma E^4 / rho. ZAN's radiation constant C_gamma / (2 pi) = 1.4078e-5
  // has five digits and lies 9.1e-5 below the exact value; allowed 1.5 times.
  const double u0 = kCgamma * std::pow(kEnergy, 4) / kBendRadius * 1e3;  // MeV
  EXPECT_NEAR(data["Radiated energy/turn    [MeV]"], u0, 1.4e-4 * u0);
  // Robinson's theorem: the damping partition numbers add up to 4 (written to 12 digits).
  EXPECT_NEAR(tfs.Header("JX") + tfs.Header("JY") + tfs.Header("JE"), 4.0, 1e-10);
  EXPECT_NEAR(tfs.Header("JY"), 1.0, 1e-12);
  // Energy spread sigma^2 = C_q gamma^2 I3 / (Je I2); ZAN's constant sqrt(C_q) gamma / E =
  // 0.00121145 has six digits and lies 3.7e-5 above the exact value; allowed twice.
  const double gamma = kEnergy / kElectronRestEnergy;
  const double spread = std::sqrt(kCq * gamma * gamma * data["I3"] / (tfs.Header("JE") * data["I2"]));
  EXPECT_NEAR(data["Natural energy spread"], spread, 8e-5 * spread);
  // The emittance lies above the smallest a double-bend achromat with these bends can reach,
  // C_q gamma^2 theta^3 / (4 sqrt(15) Jx), and within a factor of 20 of it for this design.
  const double jx = data["Hor.damp.partition Jx"];
  const double dbaMinimum = kCq * gamma * gamma * std::pow(kBendAngle, 3) / (4 * std::sqrt(15.0) * jx);
  const double emittance = 1e-9 * data["Natural Emittance       [nm]"];
  EXPECT_GT(emittance, dbaMinimum);
  EXPECT_LT(emittance, 20 * dbaMinimum);
  // Horizontal damping time 2 E T0 / (Jx U0) with the revolution time T0 = C / c.
  const double tauX = 2 * kEnergy * (kExampleLength / 299792458.0) / (jx * data["Radiated energy/turn    [MeV]"] * 1e-3);
  EXPECT_NEAR(data["Hor.  damping time      [ms]"], 1e3 * tauX, 1e-5 * 1e3 * tauX);

  // A periodic solution: the optics at the end are those at the start; the tunes are the
  // phase advances over the ring; the straights are dispersion free (KQF2 given to 6 digits).
  const BetaFile beta = ReadBetaFile(output->Read("dba_ring_beta.txt"));
  ASSERT_EQ(beta.error, "");
  const std::vector<double>& first = beta.rows.front();
  const std::vector<double>& last = beta.rows.back();
  for (int k : {1, 2, 3, 4, 5, 6}) EXPECT_NEAR(last[static_cast<size_t>(k)], first[static_cast<size_t>(k)], 2 * kSixDecimals) << k;
  EXPECT_NEAR(last[7], data["Horizontal Tune"], 2 * kSixDecimals);
  EXPECT_NEAR(last[8], data["Vertical   Tune"], 2 * kSixDecimals);
  EXPECT_NEAR(first[5], 0.0, 1e-5);
  // The design values quoted in the lattice file: tunes about 10.24 / 7.24, natural
  // chromaticities negative.
  EXPECT_NEAR(data["Horizontal Tune"], 10.24, 0.01);
  EXPECT_NEAR(data["Vertical   Tune"], 7.24, 0.01);
  EXPECT_LT(data["Nat. hor. Chromaticity"], 0.0);
  EXPECT_LT(data["Nat. vert.Chromaticity"], 0.0);
}

TEST(ZanOptics, PlotRangeOverPartOfTheRing) {
  const auto output = RunOptics(kExample, {"--range", "40:80", "--resolution", "0.1"});
  ASSERT_EQ(output->run.code, cli::kExitOk) << output->run.err;
  const BetaFile beta = ReadBetaFile(output->Read("dba_ring_beta.txt"));
  ASSERT_EQ(beta.error, "");
  EXPECT_EQ(beta.elementLines.size(), static_cast<size_t>(kExamplePositions));  // the whole ring
  EXPECT_EQ(beta.range, (std::vector<double>{40.0, 80.0, 0.1}));
  ASSERT_FALSE(beta.curveLines.empty());
  for (const std::string& line : beta.curveLines) {
    const double s = Numbers(line)[0];
    ASSERT_GE(s, 40.0 - kSixDecimals) << line;
    ASSERT_LE(s, 80.0 + kSixDecimals) << line;
  }
  EXPECT_EQ(Numbers(beta.curveLines.front())[0], 40.0);
  EXPECT_EQ(Numbers(beta.curveLines.back())[0], 80.0);
  const std::vector<std::string> gp = Lines(output->Read("dba_ring_beta.gp"));
  EXPECT_EQ(gp[13], "plot [     40.0000:     80.0000] [] \\");
}

// Runs gnuplot on NAME_beta.gp in the output directory, as the files are meant to be used.
void ExpectGnuplotDraws(const OpticsOutput& output, const std::string& name) {
  const std::string command = "cd '" + output.dir.path().string() + "' && gnuplot " + name + "_beta.gp 2>gnuplot.err";
  EXPECT_EQ(std::system(command.c_str()), 0) << name;
  EXPECT_EQ(output.Read("gnuplot.err"), "") << name;  // no warnings either
  const std::string eps = output.Read(name + "_beta.eps");
  EXPECT_TRUE(eps.starts_with("%!PS-Adobe")) << eps.substr(0, 40);
  EXPECT_GT(eps.size(), 10000u) << name;
}

TEST(ZanOptics, GnuplotRunsTheCommandFile) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot is not installed";
  const auto output = RunOptics(kExample, {"--range", "0:60"});
  ASSERT_EQ(output->run.code, cli::kExitOk) << output->run.err;
  ExpectGnuplotDraws(*output, "dba_ring");
  // A ring without bends has no dispersion at all.
  TempDir dir;
  testing::WriteText(dir / "fodo.zan",
                     "D : Drift, L = 2;\nQF : Quadrupole, L = 0.3, K = 2;\nQD : Quadrupole, L = 0.3, K = -2;\n"
                     "CELL : QF, D, QD, D;\n");
  const auto flat = RunOptics(dir / "fodo.zan");
  ASSERT_EQ(flat->run.code, cli::kExitOk) << flat->run.err;
  ExpectGnuplotDraws(*flat, "fodo");
}

TEST(ZanOptics, EveryTableFormat) {
  for (const char* format : {"tfs", "csv", "json"}) {
    const auto output = RunOptics(kExample, {"--table", format});
    ASSERT_EQ(output->run.code, cli::kExitOk) << format << output->run.err;
    const std::string text = output->Read("dba_ring_optics." + std::string(format));
    EXPECT_NE(text.find("QF2"), std::string::npos) << format;
  }
}

TEST(ZanOptics, FailuresAreUserErrors) {
  TempDir dir;
  const std::string unstable = (dir / "unstable.zan").string();
  testing::WriteText(unstable, "D : Drift, L = 1;\nQF : Quadrupole, L = 0.5, K = 20;\nCELL : D, QF, D;\n");
  // No periodic solution: exit 1, the optics from the start values written all the same.
  const ZanRun run = RunZanWords({"optics", unstable, "--out", (dir / "out").string()});
  EXPECT_EQ(run.code, cli::kExitUserError);
  EXPECT_NE(run.err.find("no periodic solution"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "unstable_beta.txt"));
  // From the initial values it is a transfer line and fine.
  EXPECT_EQ(RunZanWords({"optics", unstable, "--start", "initial", "--out", (dir / "out").string()}).code,
            cli::kExitOk);

  const ZanRun tooFine = RunZanWords({"optics", unstable, "--resolution", "1e-9", "--out", (dir / "out").string()});
  EXPECT_EQ(tooFine.code, cli::kExitUsage);
  EXPECT_NE(tooFine.err.find("steps over the plot range"), std::string::npos) << tooFine.err;
  EXPECT_EQ(tooFine.out, "") << "refused, yet the table was printed";

  // A range beyond the lattice is refused as zan plot refuses it, before anything is printed.
  const ZanRun outside = RunZanWords({"optics", unstable, "--start", "initial", "--range", "1e12:2e12", "--out",
                                      (dir / "out").string()});
  EXPECT_EQ(outside.code, cli::kExitUserError);
  EXPECT_NE(outside.err.find("lies outside the lattice (0 to 2.5 m)"), std::string::npos)
      << outside.err;
  EXPECT_EQ(outside.out, "");

  // A lattice that cannot be read leaves no new output directory behind.
  const ZanRun missing = RunZanWords({"optics", (dir / "missing.zan").string(), "--out", (dir / "new").string()});
  EXPECT_EQ(missing.code, cli::kExitUserError);
  EXPECT_FALSE(fs::exists(dir / "new"));

  testing::WriteText(dir / "blocked", "a file where the output directory should be");
  const ZanRun blocked = RunZanWords({"optics", unstable, "--out", (dir / "blocked").string()});
  EXPECT_EQ(blocked.code, cli::kExitUserError);
  EXPECT_NE(blocked.err.find("cannot make the output directory"), std::string::npos) << blocked.err;
}

// ---- The shared reference rings -------------------------------------------------------------

class ZanOpticsReference : public ::testing::TestWithParam<std::string> {};

TEST_P(ZanOpticsReference, FilesCarryTheReferenceNumbers) {
  const fs::path lattice = kShared / "lattices" / (GetParam() + ".zan");
  const fs::path reference = kShared / "reference" / (GetParam() + ".json");
  if (!fs::exists(lattice) || !fs::exists(reference)) {
    GTEST_SKIP() << "shared reference data not found under " << kShared.string();
  }
  const std::string json = testing::ReadText(reference);
  auto expected = [&json](const std::string& key) { return test::JsonNumber(json, key); };
  const auto output = RunOptics(lattice, {"--table", "tfs"});
  ASSERT_EQ(output->run.code, cli::kExitOk) << output->run.err;
  std::map<std::string, double> data = DataValues(output->Read(GetParam() + "_data.txt"));

  // Each comparison allows the reference's tolerance plus the rounding of the written number.
  const double tune = expected("tunes_abs") + kSixDecimals;
  EXPECT_NEAR(data["Horizontal Tune"], expected("tune_x"), tune);
  EXPECT_NEAR(data["Vertical   Tune"], expected("tune_y"), tune);
  const double chrom = expected("chromaticities_abs") + kSixDecimals;
  EXPECT_NEAR(data["Nat. hor. Chromaticity"], expected("natural_chromaticity_x"), chrom);
  EXPECT_NEAR(data["Nat. vert.Chromaticity"], expected("natural_chromaticity_y"), chrom);
  EXPECT_NEAR(data["Circumference           [m]"], expected("length_m"), kSixDecimals);

  auto relative = [](double value, double reference, double tolerance, double rounding, const char* what) {
    EXPECT_NEAR(value, reference, tolerance * std::abs(reference) + rounding) << what;
  };
  const double rad = expected("radiation_integrals_rel");
  const double beam = expected("emittance_Jx_U0_spread_damping_rel");
  // Fixed(-10, 2) keeps 10 significant digits, fixed(-8, 2) 8.
  for (const auto& [key, name] : std::vector<std::pair<std::string, std::string>>{
           {"I1", "I1_m"}, {"I2", "I2_per_m"}, {"I3", "I3_per_m2"}, {"I4", "I4_per_m"}, {"I5", "I5_per_m"}}) {
    relative(data[key], expected(name), rad + 5e-10, 0.0, key.c_str());
  }
  relative(data["Momentum compaction"], expected("momentum_compaction"), rad + 5e-8, 0.0, "alpha");
  relative(data["Natural energy spread"], expected("energy_spread_rel"), beam + 5e-8, 0.0, "spread");
  relative(data["Hor.damp.partition Jx"], expected("Jx"), beam, kSixDecimals, "Jx");
  relative(data["Radiated energy/turn    [MeV]"], 1e-3 * expected("U0_keV"), beam, kSixDecimals, "U0");
  relative(data["Natural Emittance       [nm]"], 1e9 * expected("emittance_x_m_rad"), beam, kSixDecimals, "emittance");
  const std::vector<double> tau = test::JsonNumbers(json, "damping_times_s");
  ASSERT_EQ(tau.size(), 3u);
  relative(data["Hor.  damping time      [ms]"], 1e3 * tau[0], beam, kSixDecimals, "tau x");
  relative(data["Vert. damping time      [ms]"], 1e3 * tau[1], beam, kSixDecimals, "tau y");
  relative(data["Long. damping time      [ms]"], 1e3 * tau[2], beam, kSixDecimals, "tau E");

  // The periodic solution at the start, row 0 of "_beta.txt".
  const BetaFile beta = ReadBetaFile(output->Read(GetParam() + "_beta.txt"));
  ASSERT_EQ(beta.error, "");
  EXPECT_EQ(beta.positions, static_cast<int>(expected("positions")));
  const std::vector<double>& start = beta.rows.front();
  const double optics = expected("optics_functions_rel");
  relative(start[1], expected("betax_m"), optics, kSixDecimals, "beta x");
  relative(start[2], expected("betay_m"), optics, kSixDecimals, "beta y");
  EXPECT_NEAR(start[3], expected("alfx"), optics + kSixDecimals);  // alphas near 0: absolute
  EXPECT_NEAR(start[4], expected("alfy"), optics + kSixDecimals);
  EXPECT_NEAR(start[5], expected("etax_m"), std::max(expected("dispersion_abs_m"), optics * std::abs(expected("etax_m"))) + kSixDecimals);

  // The TFS table has them to 12 digits.
  const test::TfsTable tfs = test::ReadTfs(output->Read(GetParam() + "_optics.tfs"));
  ASSERT_EQ(tfs.error, "");
  EXPECT_EQ(tfs.rows.size(), static_cast<size_t>(beta.positions) + 1);
  EXPECT_NEAR(tfs.Header("Q1"), expected("tune_x"), expected("tunes_abs"));
  EXPECT_NEAR(tfs.Header("Q2"), expected("tune_y"), expected("tunes_abs"));
  relative(tfs.Header("EX"), expected("emittance_x_m_rad"), beam, 0.0, "EX");
  relative(std::stod(tfs.rows[0][tfs.Column("BETX")]), expected("betax_m"), optics, 0.0, "BETX");
}

INSTANTIATE_TEST_SUITE_P(SharedLattices, ZanOpticsReference,
                         ::testing::Values("fodo10", "fodo20", "dba", "hmba", "thomx"));

}  // namespace
}  // namespace zan
