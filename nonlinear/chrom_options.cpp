// The options and targets of the term evaluation from the chrom settings.
#include "core/settings/settings.h"
#include "nonlinear/chrom_model.h"

namespace zan {

// vectorSum is not read here and keeps its member default, true.
ChromOptions ChromOptionsFromSettings(const SettingsStore& s) {
  ChromOptions o;
  // An empty result or any value but 1 reads as off, so the true member defaults of inc2q and
  // incqxx do not survive it.
  auto on = [&s](const char* key) { return s.GetSettingInt(key).value_or(0) == 1; };
  o.inc2q = on("chrom/inc2q");
  o.incqxx = on("chrom/incqxx");
  o.inccr2 = on("chrom/inccr2");
  o.incoct = on("chrom/incoct");
  o.dpnd = s.GetSetting("chrom/dpnd");
  // The nine indices set from here on are exactly the kReal rows of kChromTerms; the other targets
  // stay 0.
  o.targets[kTermChromX] = s.GetSetting("chrom/tarc1x");
  o.targets[kTermChromY] = s.GetSetting("chrom/tarc1y");
  o.targets[kTermChrom2X] = s.GetSetting("chrom/tarc2x");
  o.targets[kTermChrom2Y] = s.GetSetting("chrom/tarc2y");
  o.targets[kTermChrom3X] = s.GetSetting("chrom/tarc3x");
  o.targets[kTermChrom3Y] = s.GetSetting("chrom/tarc3y");
  o.targets[kTermQxx] = s.GetSetting("chrom/tarqxx");
  o.targets[kTermQxy] = s.GetSetting("chrom/tarqxy");
  o.targets[kTermQyy] = s.GetSetting("chrom/tarqyy");
  return o;
}

}  // namespace zan
