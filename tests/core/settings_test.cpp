/*
 * Pins down the rules of SettingsStore and the contents of the key table that RegisterAllSettings
 * puts into it. The store tests register a few keys by hand and probe refused keys, unknown keys
 * and values without an integer form. The table tests register everything and check the count,
 * order, defaults and numbering of the keys. A key has to be registered before it can be set, and
 * the order test relies on Entries() keeping the order of registration.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "core/settings/settings_keys.h"

namespace zan {
namespace {

// A valid key has two non-empty parts joined by a single slash and at most 12 characters in total,
// so tmom/dpath12 just fits. The characters <, > and newline would clash with the settings file,
// where they delimit keys and lines.
TEST(SettingsStore, KeyRules) {
  struct Case {
    const char* key;
    bool valid;
  };
  const Case cases[] = {
      {"optic/width", true},    {"tmom/dpath12", true},  {"a/b", true},          {"match/kn_20", true},
      {"tmom/dpath123", false},  // 13 characters
      {"opticwidth", false},    {"/width", false},       {"optic/", false},      {"", false},
      {"optic/wi dth", false},  {"optic/w<", false},     {"optic/w>", false},    {"optic/w\n", false},
      {"a/b/c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsStore::IsValidKey(c.key), c.valid) << c.key;
}

TEST(SettingsStore, RegistersOnlyValidNewKeysWithFiniteDefaults) {
  SettingsStore store;
  EXPECT_TRUE(store.RegisterSetting("optic/width", 7));
  EXPECT_FALSE(store.RegisterSetting("optic/width", 9));  // would be unreachable behind the first
  EXPECT_FALSE(store.RegisterSetting("tshift/rangex", 1));
  EXPECT_FALSE(store.RegisterSetting("optic/nan", std::nan("")));
  // Refused registrations add no entry, and the duplicate leaves the first default 7 in force
  // rather than 9.
  ASSERT_EQ(store.Entries().size(), 1u);
  EXPECT_EQ(store.GetSetting("optic/width"), 7);
}

// GetSetting answers 0 for an unknown key, which looks the same as a stored 0; FindSetting,
// SetSetting and GetSettingInt are the calls that tell the two apart.
TEST(SettingsStore, UnknownKeysReadAsZeroAndAreNotSet) {
  SettingsStore store;
  store.RegisterSetting("optic/width", 7);
  EXPECT_EQ(store.GetSetting("optic/height"), 0);
  EXPECT_EQ(store.GetSetting("OPTIC/WIDTH"), 0);  // keys are case-sensitive
  EXPECT_FALSE(store.FindSetting("optic/height"));
  EXPECT_FALSE(store.SetSetting("optic/height", 3));
  EXPECT_FALSE(store.GetSettingInt("optic/height"));
  EXPECT_EQ(store.Entries().size(), 1u);

  EXPECT_TRUE(store.SetSetting("optic/width", -2.5));
  EXPECT_EQ(store.GetSetting("optic/width"), -2.5);
  // A value that is not finite is refused and the earlier one stays.
  EXPECT_FALSE(store.SetSetting("optic/width", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(store.GetSetting("optic/width"), -2.5);
}

TEST(SettingsStore, IntegerSettingsRoundToNearestWithinThe32BitRange) {
  struct Case {
    double value;
    std::optional<std::int32_t> expected;
  };
  // The range applies to the rounded value: -2147483648.4 lies below the smallest integer but
  // rounds to it and is accepted, while 2147483647.5 rounds up to 2147483648, one past the
  // largest, and yields nothing.
  const Case cases[] = {
      {3.0, 3},
      {2.4999, 2},
      {2.5, 3},
      {-2.5, -3},  // halves go away from zero
      {-0.4, 0},
      {2147483647.4, 2147483647},
      {2147483647.5, std::nullopt},
      {-2147483648.4, std::numeric_limits<std::int32_t>::min()},
      {-2147483648.6, std::nullopt},
      {1e300, std::nullopt},
  };
  SettingsStore store;
  store.RegisterSetting("t/v", 0);
  for (const Case& c : cases) {
    store.SetSetting("t/v", c.value);
    EXPECT_EQ(store.GetSettingInt("t/v"), c.expected) << c.value;
  }
}

TEST(SettingsKeys, AllKeysAreRegisteredOnceAndValid) {
  SettingsStore store;
  ASSERT_TRUE(RegisterAllSettings(store));
  // 5 optics + 4 envelope + 51 optimiser + 62 matching + 5 + 9 + 36 momentum + 18 geometry
  // + 4 + 5 tune diagram + 12 Touschek + 11 dynamic aperture + 1 sextupole vector.
  EXPECT_EQ(store.Entries().size(), 223u);
  // A set drops duplicates, so equal sizes at the end mean that no key occurs twice.
  std::set<std::string> keys;
  for (const auto& entry : store.Entries()) {
    EXPECT_TRUE(SettingsStore::IsValidKey(entry.key)) << entry.key;
    keys.insert(entry.key);
  }
  EXPECT_EQ(keys.size(), store.Entries().size());
  EXPECT_FALSE(RegisterAllSettings(store));  // a second registration finds every key taken
  EXPECT_EQ(store.Entries().size(), 223u);
}

// One or two keys of every line of the key table, in table order, with their defaults.
TEST(SettingsKeys, OrderAndDefaultsFollowTheKeyTable) {
  // The defaults are written out a second time here, so changing the default of a sampled key
  // means changing this table too.
  struct Case {
    const char* key;
    double value;
  };
  const Case table[] = {
      {"optic/width", 0},    {"optic/height", 0},   {"optic/left", -1},     {"optic/top", -1},
      {"optic/dpmult", 1},   {"envel/erat", 10},    {"envel/emix", 1},      {"envel/sdpp", 1},
      {"chrom/kmax", 10},    {"chrom/kstp", 0.01},  {"chrom/omax", 100},    {"chrom/ostp", 0.1},
      {"chrom/dmax", 1000},  {"chrom/dstp", 1},     {"chrom/2jx", 30},      {"chrom/2jy", 30},
      {"chrom/dpp", 3},      {"chrom/rfac", 4},     {"chrom/dpnd", 1e-05},  {"chrom/mamp", 1},
      {"chrom/tarc1x", 0},   {"chrom/tarqyy", 0},   {"chrom/hw00", 0},      {"chrom/hw01", 0},
      {"chrom/hw02", 1},     {"chrom/hw25", 1},     {"chrom/inc2q", 1},     {"chrom/incqxx", 1},
      {"chrom/inccr2", 0},   {"chrom/incoct", 0},   {"match/bxf", 1},       {"match/axf", 0},
      {"match/byf", 1},      {"match/qy", 0},       {"match/bxi", 1},       {"match/byi", 1},
      {"match/oxpi", 0},     {"match/cbxf", 1},     {"match/caxf", 0},      {"match/cbyi", 1},
      {"match/coxpi", 0},    {"match/kn_1", 0},     {"match/kn_20", 0},     {"match/iini", 0},
      {"match/imat", 1},     {"match/imid", 0},     {"match/step", 200},    {"match/prec", 1e-06},
      {"match/frac", 1},     {"trackp/texp", 3},    {"trackp/delq", 0.05},  {"trackp/dthr", 1e-07},
      {"trackp/pid", 0.001}, {"trackp/relf", 1e-06}, {"tshift/range", 3},   {"tshift/steps", 50},
      {"tshift/lef", 0},     {"tshift/hei", 0},     {"tshift/nford", 2},    {"tshift/pmode", 0},
      {"tshift/tmode", 0},   {"tmom/qx1", 0},       {"tmom/qx12", 0},       {"tmom/qy1", 0},
      {"tmom/dpath12", 0},   {"tgeom/lef", 0},      {"tgeom/aini", 0},      {"tgeom/beyw", 0.5},
      {"tgeom/quyw", 0.7},   {"tgeom/mpyw", 0.6},   {"tgeom/mpyl", 0.2},    {"tgeom/unyw", 0.2},
      {"tgeom/xrbl", 1},     {"tgeom/driw", 0.06},  {"tgeom/monw", 0.15},   {"tgeom/corw", 0.1},
      {"tgeom/corl", 0.1},   {"tgeom/marl", 0.01},  {"trackp/ntush", 50},   {"trackp/tcoup", 10},
      {"trackp/aperx", 30},  {"trackp/apery", 30},  {"tdiag/size", 300},    {"tdiag/qrang", 0.5},
      {"tdiag/order", 3},    {"tdiag/skew", 0},     {"tdiag/nsys", 0},      {"trackt/coup", 1},
      {"trackt/harm", 1},    {"trackt/dels", 0.1},  {"trackt/delp", 1e-06}, {"trackt/ntur", 100},
      {"trackt/gasz", 1},    {"trackt/gasp", 1},    {"trackt/wid", 1000},   {"trackd/dppr", 0.03},
      {"trackd/ntur", 100},  {"trackd/nray", 3},    {"trackd/reso", 1e-05}, {"trackd/ngrx", 5},
      {"trackd/ngry", 4},    {"trackd/ngrp", 3},    {"trackd/dmode", 0},    {"trackd/dmeth", 0},
      {"trackd/wid", 800},   {"trackd/hgt", 450},   {"svect/size", 300},
  };
  SettingsStore store;
  ASSERT_TRUE(RegisterAllSettings(store));
  const auto& entries = store.Entries();
  size_t next = 0;  // every key must come after the one before it
  for (const Case& c : table) {
    // The search resumes behind the previous hit and passes over keys that are not sampled. After
    // optic/width at index 0, the search for optic/height starts at 1. A key that stands too early
    // is not found, i runs to the end and the assertion below reports it.
    size_t i = next;
    while (i < entries.size() && entries[i].key != c.key) ++i;
    ASSERT_LT(i, entries.size()) << c.key << " missing or out of order";
    EXPECT_EQ(entries[i].value, c.value) << c.key;
    next = i + 1;
  }
  // The scan would accept extra keys before the first sample or after the last, so both ends are
  // fixed separately.
  EXPECT_EQ(entries.front().key, "optic/width");
  EXPECT_EQ(entries.back().key, "svect/size");
}

TEST(SettingsKeys, GeneratedKeyFamiliesAreComplete) {
  SettingsStore store;
  ASSERT_TRUE(RegisterAllSettings(store));
  // rfind with position 0 can match only at the very start, so this is a starts-with test that
  // does not search the rest of the key.
  auto countPrefix = [&](std::string_view prefix) {
    int n = 0;
    for (const auto& entry : store.Entries()) n += entry.key.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(countPrefix("chrom/hw"), 26);
  EXPECT_EQ(countPrefix("match/kn_"), 20);
  EXPECT_EQ(countPrefix("match/c"), 18);
  EXPECT_EQ(countPrefix("tmom/"), 36);
  // Numbers are padded to two digits in the chrom/hw family but not in match/kn_, so code that
  // builds a key from a number must use the matching form: 9 gives chrom/hw09 but match/kn_9.
  EXPECT_TRUE(store.FindSetting("chrom/hw09"));
  EXPECT_TRUE(store.FindSetting("chrom/hw10"));
  EXPECT_FALSE(store.FindSetting("chrom/hw9"));
  EXPECT_TRUE(store.FindSetting("match/kn_9"));
  EXPECT_FALSE(store.FindSetting("match/kn_09"));
}

}  // namespace
}  // namespace zan
