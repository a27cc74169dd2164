/*
 * Checks how settings travel through zan3_set.ini and what happens on bad input or a failed write.
 * The round-trip tests fill a SettingsStore, let WriteSettings put it into a temporary directory
 * and read the file back into a second, freshly registered store; others write the file by hand or
 * block the target first. Registration has to come before reading, because a line applies to a
 * registered key and an unknown key is just reported. A CollectingLogSink captures the log so that
 * the exact message text can be compared.
 */
#include "core/settings/settings_file.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "core/settings/settings_keys.h"
#include "tests/core/temp_dir.h"

namespace zan {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// The check is EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in
// a function that returns a store.
SettingsStore AllSettings() {
  SettingsStore store;
  EXPECT_TRUE(RegisterAllSettings(store));
  return store;
}

// Comparing raw bits also tells 0.0 from -0.0, which == takes as equal.
std::uint64_t Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

std::string Dir(const TempDir& dir) { return dir.path().string() + "/"; }

// The values cover both notations: 0.01 stays fixed while 1e-06 becomes 1E-6, without leading
// zeros in the exponent. At most 15 significant digits are written, so 123456789012345678 is cut
// after 1.23456789012345 and, as 678 follows, rounded up to 1.23456789012346E17.
TEST(SettingsFile, LineFormatIsMarkerKeyMarkerTwoBlanksValue) {
  SettingsStore store;
  store.RegisterSetting("optic/width", 0);
  store.RegisterSetting("optic/left", -1);
  store.RegisterSetting("chrom/kstp", 0.01);
  store.RegisterSetting("match/prec", 1e-06);
  store.RegisterSetting("trackt/wid", 1000);
  store.RegisterSetting("t/big", 123456789012345678.0);
  store.RegisterSetting("t/third", 1.0 / 3.0);
  EXPECT_EQ(SettingsFileText(store),
            ">optic/width<  0\n"
            ">optic/left<  -1\n"
            ">chrom/kstp<  0.01\n"
            ">match/prec<  1E-6\n"
            ">trackt/wid<  1000\n"
            ">t/big<  1.23456789012346E17\n"
            ">t/third<  0.333333333333333\n");
}

TEST(SettingsFile, WrittenFileHasOneLinePerKeyInRegistrationOrder) {
  TempDir dir;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  const SettingsStore store = AllSettings();
  ASSERT_TRUE(WriteSettings(store, dir.path(), log));
  EXPECT_EQ(sink.lines, std::vector<std::string>{"    Wrote settings to " + Dir(dir)});

  const std::string text = ReadText(dir / "zan3_set.ini");
  std::vector<std::string> keys;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    // A missing final newline must stop the test here: with end at npos, end + 1 would wrap to 0
    // and the loop would start over without end.
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    ASSERT_EQ(line.front(), '>');
    // The position of "<  " counts the leading marker, hence the - 1: in ">optic/width<  0" it is
    // 12 and the key has 11 characters.
    keys.push_back(line.substr(1, line.find("<  ") - 1));
    pos = end + 1;
  }
  ASSERT_EQ(keys.size(), store.Entries().size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], store.Entries()[i].key);
}

// Values with at most 15 significant digits (anything typed, every default) come back bit
// for bit. The values are built as decimal text, independent of ZAN's formatting.
TEST(SettingsFile, FifteenDigitValuesComeBackBitForBit) {
  TempDir dir;
  MessageLog log;
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<long long> mantissa(100000000000000LL, 999999999999999LL);
  std::uniform_int_distribution<int> everyday(-7, 16);  // fixed and exponent notation
  std::uniform_int_distribution<int> extreme(-300, 300);
  std::uniform_int_distribution<int> digits(1, 15);
  for (int round = 0; round < 10; ++round) {  // 10 x 223 values
    SettingsStore written = AllSettings();
    for (const auto& entry : written.Entries()) {
      // The mantissa starts with a nonzero digit, so any prefix of it is a valid shorter mantissa.
      // From 123456789012345 with 3 digits and e = -7 the text becomes 1.23e-7.
      const std::string m = std::to_string(mantissa(random)).substr(0, static_cast<size_t>(digits(random)));
      // Exponents up to 300 either way stay clear of overflow and of subnormal numbers, which
      // cannot hold 15 digits.
      const int e = random() % 2 ? everyday(random) : extreme(random);
      const std::string text =
          (random() % 2 ? "-" : "") + m.substr(0, 1) + "." + m.substr(1) + "e" + std::to_string(e);
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      ASSERT_TRUE(written.SetSetting(entry.key, value)) << text;
    }
    ASSERT_TRUE(WriteSettings(written, dir.path(), log));
    SettingsStore read = AllSettings();
    ASSERT_TRUE(ReadSettings(read, dir.path(), log));
    for (size_t i = 0; i < read.Entries().size(); ++i) {
      ASSERT_EQ(Bits(read.Entries()[i].value), Bits(written.Entries()[i].value))
          << read.Entries()[i].key << " " << written.Entries()[i].value;
    }
  }
}

// Any other double comes back rounded to 15 significant digits: within half a unit of the
// 15th digit, plus the half unit in the last place of reading the decimal back.
TEST(SettingsFile, OtherValuesComeBackRoundedToFifteenDigits) {
  TempDir dir;
  MessageLog log;
  SettingsStore written = AllSettings();
  std::mt19937_64 random(7);
  // Drawing the exponent spreads the magnitudes evenly over 60 decades; a uniform draw up to 1e30
  // would yield hardly any small numbers.
  std::uniform_real_distribution<double> logMagnitude(-30, 30);
  for (const auto& entry : written.Entries()) {
    written.SetSetting(entry.key, (random() % 2 ? -1 : 1) * std::pow(10.0, logMagnitude(random)));
  }
  written.SetSetting("optic/width", 0.1 + 0.2);  // 0.30000000000000004 needs 17 digits
  ASSERT_TRUE(WriteSettings(written, dir.path(), log));
  SettingsStore read = AllSettings();
  ASSERT_TRUE(ReadSettings(read, dir.path(), log));
  for (size_t i = 0; i < read.Entries().size(); ++i) {
    const double x = written.Entries()[i].value;
    const double y = read.Entries()[i].value;
    // The 15th digit stands 14 places below the leading one. For x = 640 the leading digit is at
    // 10^2, so the unit is 1e-12 and the permitted rounding error 5e-13.
    const double unit15 = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 14);
    const double ulp = std::nextafter(std::fabs(y), INFINITY) - std::fabs(y);
    EXPECT_LE(std::fabs(y - x), 0.5 * unit15 + ulp) << read.Entries()[i].key << " " << x;
    EXPECT_NE(y, 0.0);
  }
  EXPECT_EQ(read.GetSetting("optic/width"), 0.3);
}

// The unknown key stands between two known ones to show that reading goes on after it. It is not
// added to the store, so the count stays at 223.
TEST(SettingsFile, UnknownKeyWarnsOnceAndTheOtherLinesApply) {
  TempDir dir;
  WriteText(dir / "zan3_set.ini",
            ">optic/width<  640\n"
            ">optic/colour<  3\n"
            ">trackd/ntur<  512\n");
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  SettingsStore store = AllSettings();
  ASSERT_TRUE(ReadSettings(store, dir.path(), log));
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            "   Read settings from " + Dir(dir) + "zan3_set.ini",
                            " WARNING no data in settings file optic/colour, use default values.",
                        }));
  EXPECT_EQ(store.GetSetting("optic/width"), 640);
  EXPECT_EQ(store.GetSetting("trackd/ntur"), 512);
  EXPECT_EQ(store.Entries().size(), 223u);
}

TEST(SettingsFile, LinesThatAreNotSettingsOrNotNumbersAreSkippedSilently) {
  struct Case {
    const char* line;
    double width;  // optic/width afterwards; the default is 0
  };
  // Refused lines leave the default 0. The value must be a finite number that fills the rest of
  // the line, so 12abc does not count as 12, and the key must follow a > in the first column and
  // be closed by < and two blanks. Extra blanks around the number, a carriage return from Windows
  // line ends and a plus sign are accepted.
  const Case cases[] = {
      {">optic/width<  abc", 0},   {">optic/width<  12abc", 0}, {">optic/width<  ", 0},
      {">optic/width<  1,5", 0},   {">optic/width<  nan", 0},   {">optic/width<  inf", 0},
      {">optic/width<  1e999", 0}, {">optic/width< 5", 0},      {"optic/width<  5", 0},
      {" >optic/width<  5", 0},    {"><  5", 0},                {"", 0},
      {">optic/width<  5\r", 5},   {">optic/width<   5  ", 5},  {">optic/width<  +5", 5},
      {">optic/width<  -2.5E2", -250}, {">optic/width<  1e-3", 0.001},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteText(dir / "zan3_set.ini", std::string(c.line) + "\n");
    MessageLog log;
    CollectingLogSink sink;
    log.SetSink(&sink);
    SettingsStore store = AllSettings();
    ASSERT_TRUE(ReadSettings(store, dir.path(), log));
    EXPECT_EQ(store.GetSetting("optic/width"), c.width) << c.line;
    EXPECT_EQ(sink.lines.size(), 1u) << c.line;  // only "Read settings from"
  }
}

// A failed read changes no value: 800 is kept rather than reset to the default 0, and trackd/hgt
// still has its default 450.
TEST(SettingsFile, MissingFileWarnsWithThePathAndKeepsTheValues) {
  TempDir dir;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  SettingsStore store = AllSettings();
  store.SetSetting("optic/width", 800);  // as read from a previous directory
  EXPECT_FALSE(ReadSettings(store, dir.path(), log));
  EXPECT_EQ(sink.lines, std::vector<std::string>{" WARNING settings file " + Dir(dir) +
                                                 "zan3_set.ini not found, use default values."});
  EXPECT_EQ(store.GetSetting("optic/width"), 800);
  EXPECT_EQ(store.GetSetting("trackd/hgt"), 450);
}

// On Linux a directory can be opened for reading and fails just at the first read, so a successful
// open does not prove that there is a file.
TEST(SettingsFile, ADirectoryInPlaceOfTheFileCountsAsMissing) {
  TempDir dir;
  fs::create_directory(dir / "zan3_set.ini");
  MessageLog log;
  SettingsStore store = AllSettings();
  EXPECT_FALSE(ReadSettings(store, dir.path(), log));
}

TEST(SettingsFile, FailedWriteWarnsAndLeavesTheOldFile) {
  TempDir dir;
  MessageLog log;
  CollectingLogSink sink;
  log.SetSink(&sink);
  const SettingsStore store = AllSettings();

  const fs::path missing = dir / "gone";
  EXPECT_FALSE(WriteSettings(store, missing, log));
  EXPECT_EQ(sink.lines, std::vector<std::string>{" WARNING  could not write parameter file to " +
                                                 missing.string() + "/"});
  EXPECT_FALSE(fs::exists(missing));

  // A directory standing where the file belongs cannot be replaced; it stays as it was.
  fs::create_directory(dir / "zan3_set.ini");
  // The entry inside makes the directory non-empty, so neither a rename over it nor a plain remove
  // can clear it away.
  WriteText(dir / "zan3_set.ini" / "keep", "x");
  EXPECT_FALSE(WriteSettings(store, dir.path(), log));
  EXPECT_EQ(ReadText(dir / "zan3_set.ini" / "keep"), "x");
  EXPECT_EQ(testing::DirectoryNames(dir.path()), std::vector<std::string>{"zan3_set.ini"});
}

TEST(SettingsFile, ReadOnlyDirectoryKeepsTheOldFile) {
  TempDir dir;
  WriteText(dir / "zan3_set.ini", ">optic/width<  5\n");
  // Without write permission no file can be created or renamed in the directory. The TempDir
  // destructor gives the owner full permissions back before it deletes the tree.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (std::FILE* probe = std::fopen((dir / "probe").c_str(), "w")) {  // privileged user
    std::fclose(probe);
    GTEST_SKIP() << "the test user can write into read-only directories";
  }
  MessageLog log;
  EXPECT_FALSE(WriteSettings(AllSettings(), dir.path(), log));
  EXPECT_EQ(ReadText(dir / "zan3_set.ini"), ">optic/width<  5\n");
}

}  // namespace
}  // namespace zan
