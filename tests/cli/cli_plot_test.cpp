// zan plot, run in-process: the picture files it writes, and its answers to bad usage and
// to errors of the user.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/support/picture_file.h"
#include "cli/zan_cli.h"
#include "tests/core/temp_dir.h"

namespace zan::cli {
namespace {

namespace fs = std::filesystem;
using zan::testing::ReadText;
using zan::testing::TempDir;
using zan::testing::WriteText;

// Taken from the source tree by absolute path, so the tests do not depend on the working
// directory.
const std::string kExample = std::string(ZAN_SOURCE_DIR) + "/examples/dba_ring.zan";

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Calls the command's entry function directly with string streams, so the words need no shell
// quoting and both outputs can be checked apart. The program name is not among the words.
Outcome Zan(const std::vector<std::string>& words) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunZan(words, {out, err});
  return {code, out.str(), err.str()};
}

// Little-endian 16-bit word at `at`.
int Word(const std::string& bytes, size_t at) {
  // Each byte goes through uint8_t first because char may be signed. The bytes 80 25 must give
  // 0x2580 = 9600; with a sign-extended 0x80 the upper byte would be lost and the result would be
  // -128. The outer cast gives words above 32767 their negative value.
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                   (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Big-endian 32-bit word at `at` (PNG).
std::uint32_t BigEndian32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  // For the bytes 00 00 02 80, v runs through 0, 0, 2 and 640.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

TEST(ZanPlot, BadUsageExitsTwoWithTheUsage) {
  TempDir dir;
  const std::string file = (dir / "beta.wmf").string();
  // These cover missing words, a second lattice, an unknown option and values out of form or
  // range. The sizes 299 and 8001 and the fraction 640.5 pin the limits on the picture size, and
  // 40:10 has its ends in the wrong order.
  const std::vector<std::vector<std::string>> cases{
      {"plot"},
      {"plot", kExample},
      {"plot", kExample, "-o"},
      {"plot", kExample, kExample, "-o", file},
      {"plot", kExample, "-o", file, "--width", "wide"},
      {"plot", kExample, "-o", file, "--width", "299"},
      {"plot", kExample, "-o", file, "--width", "640.5"},
      {"plot", kExample, "-o", file, "--height", "8001"},
      {"plot", kExample, "-o", file, "--range", "5"},
      {"plot", kExample, "-o", file, "--range", "40:10"},
      {"plot", kExample, "-o", file, "--resolution", "0"},
      {"plot", kExample, "-o", file, "--colour", "red"},
  };
  for (const std::vector<std::string>& words : cases) {
    const Outcome r = Zan(words);
    std::string line;
    // The joined words label a failure, since all cases share the same checks.
    for (const std::string& w : words) line += w + " ";
    EXPECT_EQ(r.code, kExitUsage) << line;
    EXPECT_NE(r.err.find("Usage: zan plot"), std::string::npos) << line;
    // The cases share one path in a fresh directory, so a file left by any of them would show up
    // here.
    EXPECT_FALSE(fs::exists(file)) << line;
  }
}

TEST(ZanPlot, UserErrorsExitOneWithAClearMessage) {
  TempDir dir;
  const fs::path bad = dir / "bad.zan";
  // The syntax is fine, but RING names an element that is never defined, so the failure comes from
  // the lattice and not from the command line.
  WriteText(bad, "Energy = 3;\nD : Drift, L = 1;\nRING : D, NOSUCH;\n");
  const std::string wmf = (dir / "beta.wmf").string();
  struct Case {
    std::vector<std::string> words;
    std::string message;
    std::string file;  // must not exist afterwards
  };
  // The words are well formed here, and what they ask for cannot be done; that separates exit code
  // 1 from the usage code above. An unknown extension and a missing one have different messages.
  // An empty file field means there is no picture path to check, as when the output names a
  // directory.
  const std::vector<Case> cases{
      {{"plot", kExample, "-o", (dir / "beta.jpg").string()},
       "must end in .svg, .png, .pdf or .wmf",
       (dir / "beta.jpg").string()},
      {{"plot", kExample, "-o", (dir / "beta").string()},
       "cannot tell the picture type",
       (dir / "beta").string()},
      {{"plot", (dir / "missing.zan").string(), "-o", wmf}, "does not exist", wmf},
      {{"plot", bad.string(), "-o", wmf}, "lattice error", wmf},
      {{"plot", kExample, "-o", (dir / "no" / "such" / "beta.wmf").string()}, "could not write", ""},
      {{"plot", kExample, "-o", dir.path().string() + "/"}, "cannot tell the picture type", ""},
      {{"plot", kExample, "-o", wmf, "--range", "500:600"}, "outside the lattice", wmf},
      {{"plot", kExample, "-o", wmf, "--start", "marker:NONE"}, "no OpticsMarker", wmf},
      {{"plot", kExample, "-o", wmf, "--resolution", "1e-6"}, "more than 1000000 steps", wmf},
      {{"plot", kExample, "-o", wmf, "--segment", "NOSUCH"}, "no segment", wmf},
  };
  for (const Case& c : cases) {
    const Outcome r = Zan(c.words);
    EXPECT_EQ(r.code, kExitUserError) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Nothing may reach standard output on failure, so a script that reads it never sees a success
    // line.
    EXPECT_EQ(r.out, "") << c.message;
    if (!c.file.empty()) {
      EXPECT_FALSE(fs::exists(c.file)) << c.message;
    }
  }
}

TEST(ZanPlot, WritesAMetafileInEveryBuild) {
  TempDir dir;
  struct Case {
    std::vector<std::string> size;
    int factor;  // 8, or less where 8 times the size would pass the 16-bit coordinates
    int width, height;
  };
  // The default 1200 x 700 fits at factor 8, with 9600 units across. A width of 5000 would need
  // 40000 units at 8 and 35000 at 7, both above 32767; 6 gives 30000 and fits.
  for (const Case& c : {Case{{}, 8, 1200, 700}, Case{{"--width", "5000", "--height", "300"}, 6, 5000, 300}}) {
    const fs::path file = dir / "BETA.WMF";  // the extension is read without regard to case
    std::vector<std::string> words{"plot", kExample, "-o", file.string()};
    words.insert(words.end(), c.size.begin(), c.size.end());
    const Outcome r = Zan(words);
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, "Picture saved to " + file.string() + "\n");
    const std::string bytes = ReadText(file);
    // The placeable header takes 22 bytes, so this also keeps the Word() reads below inside the
    // string.
    ASSERT_GT(bytes.size(), 22u);
    // Placeable metafile: key, then the bounding box (left, top, right, bottom) and the units
    // per inch, 96 per screen pixel's worth of the factor.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
    // The box starts at byte 6, after the 4-byte key and a 2-byte handle that is not checked.
    EXPECT_EQ(Word(bytes, 6), 0);
    EXPECT_EQ(Word(bytes, 8), 0);
    EXPECT_EQ(Word(bytes, 10), c.factor * c.width);
    EXPECT_EQ(Word(bytes, 12), c.factor * c.height);
    // The units per inch grow with the factor, so the physical size does not depend on it: 9600 /
    // (96 * 8) = 12.5 inches, the same as 1200 pixels at 96 per inch.
    EXPECT_EQ(Word(bytes, 14), 96 * c.factor);
    // Both sizes use the same name; without the removal the second pass could read the first one's
    // file.
    fs::remove(file);
  }
}

TEST(ZanPlot, MetafileReadsWithAnIndependentReader) {
  // The shell's answer tells whether the converter exists; without it the test is skipped, not
  // failed.
  if (std::system("command -v wmf2svg > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "wmf2svg (libwmf-bin) not installed";
  TempDir dir;
  const fs::path wmf = dir / "beta.wmf";
  ASSERT_EQ(Zan({"plot", kExample, "-o", wmf.string(), "--range", "0:16"}).code, kExitOk);
  const fs::path svg = dir / "beta.svg";
  // The quotes keep paths with spaces in one piece for the shell.
  const std::string command = "wmf2svg -o '" + svg.string() + "' '" + wmf.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadText(svg);
  // The axis labels come through as text.
  EXPECT_NE(text.find("Betafunctions [m]"), std::string::npos);
  EXPECT_NE(text.find("Dispersion [m]"), std::string::npos);
}

TEST(ZanPlot, WritesSvgPngAndPdfThroughThePictureModuleOrSaysWhyNot) {
  TempDir dir;
  for (const std::string extension : {".svg", ".png", ".pdf"}) {
    const fs::path file = dir / ("beta" + extension);
    const Outcome r = Zan({"plot", kExample, "-o", file.string(), "--width", "640", "--height", "400"});
    // The same query the build answers for itself decides which outcome to expect, so the test
    // holds with and without support for a format. The format is dereferenced unchecked because
    // the three extensions are fixed above.
    const std::optional<std::string> refusal = PictureFormatRefusal(*PictureFormatOfPath(file.string()));
    if (refusal) {
      EXPECT_EQ(r.code, kExitUserError);
      EXPECT_NE(r.err.find("picture module"), std::string::npos) << r.err;
      // A refused format must not leave an empty or partial file behind.
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_EQ(r.code, kExitOk) << extension << ": " << r.err;
    const std::string bytes = ReadText(file);
    if (extension == ".svg") {
      EXPECT_NE(bytes.find("<svg"), std::string::npos);
      EXPECT_NE(bytes.find("Betafunctions [m]"), std::string::npos);
    } else if (extension == ".png") {
      // The size fields end at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type,
      // then width at 16 and height at 20.
      ASSERT_GT(bytes.size(), 24u);
      EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
      EXPECT_EQ(BigEndian32(bytes, 16), 640u);  // IHDR width and height
      EXPECT_EQ(BigEndian32(bytes, 20), 400u);
    } else {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    }
    // A file that cannot be written is an error of the user, as for the metafile.
    const fs::path unwritable = dir / "no" / ("beta" + extension);
    // The directory "no" is never created, so opening the file has to fail. Refused formats have
    // already left the loop and do not get here.
    const Outcome failed = Zan({"plot", kExample, "-o", unwritable.string()});
    EXPECT_EQ(failed.code, kExitUserError) << extension;
    EXPECT_NE(failed.err.find("could not write " + unwritable.string()), std::string::npos) << failed.err;
  }
}

}  // namespace
}  // namespace zan::cli
