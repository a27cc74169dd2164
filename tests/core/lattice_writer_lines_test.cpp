#include "core/files/lattice_writer_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace zan {
namespace {

// "E01, E02, ..., Enn": three-character items, so that every comma's column is known.
std::string Items(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    if (i > first) text += ", ";
    text += (i < 10 ? "E0" : "E") + std::to_string(i);
  }
  return text;
}

TEST(LineAppender, ShortLinesPassUnchangedAndEmptyOnesAreDropped) {
  LineAppender out("\r\n");
  out.SetIndentForNames(4);
  out.Append("");
  out.Append("\r\n");
  // 77 characters + ";\r\n" = 80 would be wrapped; 76 + 3 = 79 is the longest unchanged line.
  const std::string longest = "A, " + std::string(73, 'B') + ";\r\n";
  ASSERT_EQ(longest.size(), 79u);
  out.Append(longest);
  EXPECT_EQ(out.Text(), "\r\n" + longest);
}

TEST(LineAppender, ALineOfEightyCharactersIsWrappedAtItsLastFittingComma) {
  LineAppender out("\r\n");  // no names yet: empty indent, pieces of up to 79 characters
  const std::string line = std::string(70, 'A') + ", " + std::string(5, 'B') + ";\r\n";
  ASSERT_EQ(line.size(), 80u);
  out.Append(line);
  EXPECT_EQ(out.Text(), std::string(70, 'A') + ",\r\n " + std::string(5, 'B') + ";\r\n");
}

// A segment line "RING : E01, ..., E40;" with the longest segment name of 4 characters:
// indent 6 blanks, pieces of at most 73 characters. Item i's comma is at column 10 + 5 (i - 1),
// so the first line ends after E13 (71 characters); the second line continues with " E14"
// after the indent and ends after E27 (6 + 70 characters); the rest fits.
TEST(LineAppender, LongSegmentLineContinuesIndentedPastTheNameColumn) {
  LineAppender out("\r\n");
  out.SetIndentForNames(4);
  out.Append("RING : " + Items(1, 40) + ";\r\n");
  const std::string indent(6, ' ');
  const std::string expected = "RING : " + Items(1, 13) + ",\r\n" +   //
                               indent + " " + Items(14, 27) + ",\r\n" +  //
                               indent + " " + Items(28, 40) + ";\r\n";
  EXPECT_EQ(out.Text(), expected);
  for (size_t start = 0, end; (end = expected.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    EXPECT_LE(end - start, 79u);
  }
}

TEST(LineAppender, ContinuationTextOfTheFormatIsInsertedAtTheBreak) {
  LineAppender out("&\r\n");
  out.SetIndentForNames(4);
  out.Append("RING : line=(" + Items(1, 20) + ")\r\n");
  // "RING : line=(" puts item i's comma at column 16 + 5 (i - 1): E12's at 71 is the last <= 72.
  EXPECT_EQ(out.Text(), "RING : line=(" + Items(1, 12) + ",&\r\n" + std::string(6, ' ') + " " +
                            Items(13, 20) + ")\r\n");
}

TEST(LineAppender, LinesWithoutACommaInReachStayLongInsteadOfBeingCut) {
  LineAppender out("\r\n");
  const std::string noComma = std::string(120, 'X') + ";\r\n";
  out.Append(noComma);
  EXPECT_EQ(out.Text(), noComma);

  LineAppender late("\r\n");
  late.Append(std::string(100, 'Y') + ", Z;\r\n");  // the only comma lies past the limit
  EXPECT_EQ(late.Text(), std::string(100, 'Y') + ",\r\n Z;\r\n");
}

TEST(WrapTitle, BreaksAfterBlanksHyphensAndTabsWithinSeventyCharacters) {
  EXPECT_EQ(WrapTitle("Short title"), "Short title");
  const std::string seventy(70, 'a');
  EXPECT_EQ(WrapTitle(seventy), seventy);

  // The last blank within the first 70 characters ends the first line (and stays on it).
  const std::string words = std::string(60, 'a') + " " + std::string(8, 'b') + " cc dd";
  EXPECT_EQ(WrapTitle(words), std::string(60, 'a') + " " + std::string(8, 'b') + " \r\ncc dd");

  const std::string hyphen = std::string(65, 'h') + "-" + std::string(10, 'k');
  EXPECT_EQ(WrapTitle(hyphen), std::string(65, 'h') + "-\r\n" + std::string(10, 'k'));

  const std::string tab = std::string(50, 't') + "\t" + std::string(30, 'u');
  EXPECT_EQ(WrapTitle(tab), std::string(50, 't') + "\t\r\n" + std::string(30, 'u'));
}

TEST(WrapTitle, AWordLongerThanTheLineBreaksAtTheNextBreakingCharacter) {
  const std::string title = std::string(80, 'w') + " end";
  EXPECT_EQ(WrapTitle(title), std::string(80, 'w') + " \r\nend");
  EXPECT_EQ(WrapTitle(std::string(90, 'w')), std::string(90, 'w'));
}

TEST(WrapTitle, JoiningTheLinesGivesTheTitleBack) {
  const std::string title =
      "ESRF-EBS-like hybrid multi-bend achromat cell (machine_data/hmba.mat, lattice 'S28d'), "
      "one cell, periodicity 32, with a second sentence to need a third line of text";
  const std::string wrapped = WrapTitle(title);
  std::string joined;
  size_t lines = 0;
  for (size_t start = 0, end = 0; end != std::string::npos; start = end + 2) {
    end = wrapped.find("\r\n", start);
    const std::string line = wrapped.substr(start, end == std::string::npos ? end : end - start);
    EXPECT_LE(line.size(), kTitleWrapWidth);
    joined += line;
    ++lines;
  }
  EXPECT_EQ(joined, title);
  EXPECT_EQ(lines, 3u);
}

}  // namespace
}  // namespace zan
