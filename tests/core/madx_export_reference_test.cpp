// The MAD-X export of every reference and example lattice: well-formed input of the MAD-X subset, every
// element with ZAN's parameters in MAD-X units, the same beam line as ZAN's expansion.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files/lattice_reader.h"
#include "tests/core/madx_export_check.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

void ExpectValidExportOf(const fs::path& dir) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".zan") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    LatticeModel model;
    MessageLog log;
    ASSERT_TRUE(ReadLatticeFile(entry.path(), model, log));
    testing::ExpectValidMadxExport(model);
  }
  EXPECT_GE(files, 1);
}

TEST(MadxExport, ReferenceLattices) {
  const fs::path dir = fs::path(ZAN_SHARED_DIR) / "lattices";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no reference lattices in " << dir;
  ExpectValidExportOf(dir);
}

TEST(MadxExport, ExampleLattices) { ExpectValidExportOf(fs::path(ZAN_SOURCE_DIR) / "examples"); }

}  // namespace
}  // namespace zan
