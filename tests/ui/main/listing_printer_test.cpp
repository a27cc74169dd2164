/*
 * Prints listings of several lengths to PDF files and counts the page objects in their raw bytes,
 * which checks the page breaks without a PDF reader.
 */
#include "ui/main/listing_printer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>

#include "tests/core/temp_dir.h"

namespace zan {
namespace {

// Pages of a PDF file: its page objects ("/Type /Page", not "/Type /Pages").
int PdfPages(const std::filesystem::path& file) {
  QFile pdf(QString::fromStdString(file.string()));
  // No case expects -1, so an unreadable file fails the comparison.
  if (!pdf.open(QIODevice::ReadOnly)) return -1;
  // Latin-1 maps each byte to one character, so binary data survives the conversion.
  return static_cast<int>(QString::fromLatin1(pdf.readAll()).count(QRegularExpression("/Type\\s*/Page(?!s)")));
}

TEST(PrintListing, SixtyOneLinesPerPage) {
  testing::TempDir tmp;
  struct Case {
    int lines;
    int pages;
  };
  // 61 lines fill a page and the 62nd opens another; 125 = 61 + 61 + 3 needs three.
  for (const Case& c : {Case{1, 1}, Case{61, 1}, Case{62, 2}, Case{125, 3}}) {
    const std::filesystem::path file = tmp / ("listing" + std::to_string(c.lines) + ".pdf");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file.string()));
    std::vector<std::string> lines(static_cast<size_t>(c.lines), "QF       : Quadrupole, L = 0.200000;");
    ASSERT_TRUE(PrintListing(printer, lines, "/tmp/ring.zan"));
    EXPECT_EQ(PdfPages(file), c.pages) << c.lines << " lines";
  }
}

}  // namespace
}  // namespace zan
