// The spectrum analysis on synthetic signals: bin-centre sinusoids, the interpolation of
// off-bin tones, the peak order, and the identification of lines.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tracking/spectrum/tune_spectrum.h"

namespace zan {
namespace {

// x_i = ax cos(2 pi fx i + 0.3) + offset, y_i = ay cos(2 pi fy i + 1.1), i = 1..N.
void Fill(TuneSpectrum& s, int n, double ax, double fx, double ay, double fy, double offset = 0.0) {
  for (int i = 1; i <= n; ++i) {
    const double x = ax * std::cos(2.0 * std::numbers::pi * fx * i + 0.3) + offset;
    const double y = ay * std::cos(2.0 * std::numbers::pi * fy * i + 1.1);
    s.StoreTurn(i, Vector5{{x, 0.0, y, 0.0, 0.0}}, Vector5{});
  }
}

struct BinCase {
  int n;
  int binX, binY;
};

class BinCentre : public ::testing::TestWithParam<BinCase> {};

TEST_P(BinCentre, InterpolatedFrequencyIsTheBinCentre) {
  const BinCase c = GetParam();
  TuneSpectrum s;
  Fill(s, c.n, 1e-3, static_cast<double>(c.binX) / c.n, 2e-3, static_cast<double>(c.binY) / c.n);
  s.SineWindow(c.n);
  ASSERT_TRUE(s.Compute(c.n));
  EXPECT_EQ(s.Amplitudes(kPlaneX).size(), static_cast<size_t>(c.n / 2 + 1));
  s.FindPeaks(c.n, 1e-6);
  ASSERT_FALSE(s.Peaks(kPlaneX).empty());
  ASSERT_FALSE(s.Peaks(kPlaneY).empty());
  const SpectrumPeak& px = s.Peaks(kPlaneX)[0];
  const SpectrumPeak& py = s.Peaks(kPlaneY)[0];
  EXPECT_EQ(px.bin, c.binX);
  EXPECT_EQ(py.bin, c.binY);
  // A sine-windowed tone at a bin centre has equal neighbours: o = l + 2/(1 + 1/3) - 0.5 = k up
  // to the leakage of the mirror line at -f: 3.2e-3 bin at N = 16, less for longer signals (a
  // wrong neighbour choice would be off by half a bin).
  EXPECT_NEAR(px.frequency, static_cast<double>(c.binX) / c.n, 4e-3 / c.n);
  EXPECT_NEAR(py.frequency, static_cast<double>(c.binY) / c.n, 4e-3 / c.n);
  // Corrected amplitude: 1000 times the amplitude in m (mm), within the mirror leakage.
  EXPECT_NEAR(px.amplitude, 1.0, 3e-3);
  EXPECT_NEAR(py.amplitude, 2.0, 6e-3);
}

INSTANTIATE_TEST_SUITE_P(Cases, BinCentre,
                         ::testing::Values(BinCase{16, 3, 5}, BinCase{64, 13, 27},
                                           BinCase{256, 50, 100}, BinCase{2048, 431, 700}));

TEST(TuneSpectrum, SixteenTurnsHaveNineBinsAndBinZeroUsesBinOneTwice) {
  TuneSpectrum s;
  Fill(s, 16, 0.0, 0.0, 1e-3, 0.25, 5e-3);  // x: a pure offset
  s.SineWindow(16);
  ASSERT_TRUE(s.Compute(16));
  ASSERT_EQ(s.Amplitudes(kPlaneX).size(), 9u);
  s.FindPeaks(16, 1e-6);
  ASSERT_FALSE(s.Peaks(kPlaneX).empty());
  const SpectrumPeak& p = s.Peaks(kPlaneX)[0];
  EXPECT_EQ(p.bin, 0);
  // l = -1 with A(-1) = A(1): o = -1 + 2 A0/(A1 + A0) - 0.5.
  const std::vector<double>& a = s.Amplitudes(kPlaneX);
  EXPECT_DOUBLE_EQ(p.frequency, (-1.5 + 2.0 * a[0] / (a[1] + a[0])) / 16.0);
}

TEST(TuneSpectrum, RejectsTurnCountsThatAreNotPowersOfTwoInRange) {
  TuneSpectrum s;
  for (int n : {0, 8, 15, 100, 4096}) EXPECT_FALSE(s.Compute(n)) << n;
  for (int n : {16, 32, 2048}) EXPECT_TRUE(s.Compute(n)) << n;
}

TEST(TuneSpectrum, OffBinToneIsInterpolatedToTheTrueFrequency) {
  // The two-bin formula is exact for the sine window's main lobe; what remains is the leakage
  // of the mirror line, of order 1e-3 bin at these frequencies.
  for (int n : {64, 512, 2048}) {
    TuneSpectrum s;
    const double f = 0.2137;
    Fill(s, n, 1e-3, f, 1e-3, 0.3711);
    s.SineWindow(n);
    ASSERT_TRUE(s.Compute(n));
    s.FindPeaks(n, 1e-6);
    EXPECT_NEAR(s.Peaks(kPlaneX)[0].frequency, f, 2e-3 / n) << n;
    EXPECT_NEAR(s.Peaks(kPlaneY)[0].frequency, 0.3711, 2e-3 / n) << n;
  }
}

TEST(TuneSpectrum, PeaksInDecreasingOrderAndFiltered) {
  const int n = 1024;
  TuneSpectrum s;
  for (int i = 1; i <= n; ++i) {
    const double t = 2.0 * std::numbers::pi * i;
    const double x = 1e-3 * std::cos(0.21 * t) + 1e-5 * std::cos(0.42 * t) + 1e-4 * std::cos(0.05 * t);
    s.StoreTurn(i, Vector5{{x, 0.0, 1e-3 * std::cos(0.33 * t), 0.0, 0.0}}, Vector5{});
  }
  s.SineWindow(n);
  ASSERT_TRUE(s.Compute(n));
  s.FindPeaks(n, 1e-3);
  const std::vector<SpectrumPeak>& p = s.Peaks(kPlaneX);
  ASSERT_GE(p.size(), 3u);
  EXPECT_NEAR(p[0].frequency, 0.21, 1e-5);
  EXPECT_NEAR(p[1].frequency, 0.05, 1e-5);
  EXPECT_NEAR(p[2].frequency, 0.42, 1e-5);
  for (size_t i = 1; i < p.size(); ++i) EXPECT_LE(p[i].amplitude, p[i - 1].amplitude * 1.01);
  s.FindPeaks(n, 0.05);  // only the lines at 5 % of the largest or more
  ASSERT_EQ(s.Peaks(kPlaneX).size(), 2u);
}

TEST(LineIdentification, MainLinesHarmonicsAndRangeTest) {
  const int n = 1024;
  const double qx = 6.21, qy = 3.34;  // linear ring tunes
  TuneSpectrum s;
  for (int i = 1; i <= n; ++i) {
    const double t = 2.0 * std::numbers::pi * i;
    const double x = 1e-3 * std::cos(0.2103 * t) + 2e-5 * std::cos(2 * 0.2103 * t);
    const double y = 1e-3 * std::cos(0.3396 * t) + 3e-5 * std::cos((0.2103 + 0.3396) * t);
    s.StoreTurn(i, Vector5{{x, 0.0, y, 0.0, 0.0}}, Vector5{});
  }
  s.SineWindow(n);
  ASSERT_TRUE(s.Compute(n));
  s.FindPeaks(n, 1e-6);
  const LineIdentification id = s.IdentifyLines(n, 0.001, 0.05, qx, qy, 1);
  ASSERT_TRUE(id.inRange);
  ASSERT_TRUE(id.tuneX && id.tuneY);
  EXPECT_NEAR(*id.tuneX, 6.2103, 1e-5);
  EXPECT_NEAR(*id.tuneY, 3.3396, 1e-5);
  const std::vector<SpectrumPeak>& px = s.Peaks(kPlaneX);
  EXPECT_EQ(px[0].label, " Qx");
  EXPECT_EQ(px[0].marker, 'X');
  // 2 Qx in the horizontal spectrum: driven by 3 Qx (a = 2 grows to 3), harmonic 3 * 6.21.
  EXPECT_EQ(px[1].label, "3 Qx = 19");
  EXPECT_EQ(px[1].marker, 'A');
  const std::vector<SpectrumPeak>& py = s.Peaks(kPlaneY);
  EXPECT_EQ(py[0].label, " Qy");
  // Qx + Qy in the vertical spectrum: b = 1 (Qx), a = 1 grows to 2: Qx + 2 Qy, harmonic 13.
  EXPECT_EQ(py[1].label, " Qx + 2 Qy = 13");
  EXPECT_EQ(py[1].style, ResonanceStyle(1, 2, 13, 1));

  // Linear tunes 0.06 away from the tracked ones: no identification.
  s.FindPeaks(n, 1e-6);
  const LineIdentification far = s.IdentifyLines(n, 0.001, 0.05, qx + 0.06, qy, 1);
  EXPECT_FALSE(far.inRange);
  for (const SpectrumPeak& p : s.Peaks(kPlaneX)) EXPECT_EQ(p.label, "  ?  ");
}

TEST(LineIdentification, CombinationTextsAndStyles) {
  EXPECT_EQ(CombinationText(0, 0), "Offset");
  EXPECT_EQ(CombinationText(1, 0), " Qx");
  EXPECT_EQ(CombinationText(0, 1), " Qy");
  EXPECT_EQ(CombinationText(2, -1), "2 Qx -  Qy");
  EXPECT_EQ(CombinationText(1, 2), " Qx + 2 Qy");
  EXPECT_EQ(CombinationText(0, -3), " - 3 Qy");
  EXPECT_EQ(ResonanceStyle(1, 0, 6, 6), 0);
  EXPECT_EQ(ResonanceStyle(1, 2, 12, 6), 0);   // n even, harmonic a multiple of P
  EXPECT_EQ(ResonanceStyle(2, 1, 12, 6), 1);   // n odd
  EXPECT_EQ(ResonanceStyle(3, 0, 19, 6), 2);   // harmonic not a multiple of P
  EXPECT_EQ(ResonanceStyle(2, 1, 13, 6), 3);
}

}  // namespace
}  // namespace zan
