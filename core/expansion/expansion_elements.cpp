#include "core/expansion/expansion_elements.h"

#include <array>
#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zan {
namespace {

// Monitors and correctors whose every occurrence becomes an element of its own.
struct InstanceFamily {
  int kind;
  std::string_view prefix;  // the element name that asks for instances, and their name prefix
};
constexpr std::array<InstanceFamily, 3> kFamilies{{
    {kMonitor, "MON"},
    {kHCorrector, "CH"},
    {kVCorrector, "CV"},
}};
constexpr int kNumberedNames = 1000;  // three-digit suffixes 000..999

std::optional<size_t> FamilyOf(const Element& element) {
  for (size_t f = 0; f < kFamilies.size(); ++f) {
    if (element.kind == kFamilies[f].kind && element.name == kFamilies[f].prefix) return f;
  }
  return std::nullopt;
}

bool RoomForOneMore(const LatticeModel& model, MessageLog& log) {
  if (model.latticeElements.size() < static_cast<size_t>(kMaxElements)) return true;
  log.LatticeMessage("LATTICE ERROR > too many lattice elements (max." + std::to_string(kMaxElements) +
                     ") including the instances of MON, CH and CV!");
  return false;
}

// Names of the instances: allocation device names first, then numbered names.
class InstanceNamer {
 public:
  explicit InstanceNamer(const LatticeModel& model) {
    for (const Element& e : model.definedElements) taken_.insert(e.name);
    for (const Element& e : model.latticeElements) taken_.insert(e.name);
  }

  // The next name for an occurrence of `source` (a copy with `consumed` allocation entries
  // used so far); nothing when the family has no free number left.
  std::optional<std::string> Next(const Element& source, size_t family, size_t& consumed) {
    std::optional<std::string> name;
    if (consumed < source.allocation.size()) {
      name = CutName(source.allocation[consumed++].device);
    } else {
      name = NextNumbered(family);
    }
    if (name) taken_.insert(*name);
    return name;
  }

 private:
  // The counter counts on; the suffix is its last three digits. A name already in use is
  // skipped, so that no two lattice elements share a name even after the suffix wraps.
  std::optional<std::string> NextNumbered(size_t family) {
    for (int attempt = 0; attempt < kNumberedNames; ++attempt) {
      const int suffix = ++counters_[family] % kNumberedNames;
      std::string name(kFamilies[family].prefix);
      name += static_cast<char>('0' + suffix / 100);
      name += static_cast<char>('0' + suffix / 10 % 10);
      name += static_cast<char>('0' + suffix % 10);
      if (!taken_.contains(name)) return name;
    }
    return std::nullopt;
  }

  std::unordered_set<std::string> taken_;
  std::array<int, kFamilies.size()> counters_{};
};

// Copies of the defined elements some position uses, and every position's element index.
bool CopyUsedDefinitions(LatticeModel& model, MessageLog& log) {
  std::unordered_set<std::string_view> used;
  for (size_t p = 1; p < model.lattice.size(); ++p) used.insert(model.lattice[p].name);
  std::unordered_map<std::string_view, int> firstCopy;
  for (const Element& definition : model.definedElements) {
    if (!used.contains(definition.name)) continue;
    if (!RoomForOneMore(model, log)) return false;
    firstCopy.emplace(definition.name, static_cast<int>(model.latticeElements.size()));
    model.latticeElements.push_back(definition);
  }
  for (size_t p = 1; p < model.lattice.size(); ++p) {
    const auto found = firstCopy.find(model.lattice[p].name);
    assert(found != firstCopy.end());
    model.lattice[p].element = found->second;
  }
  return true;
}

bool MakeInstances(LatticeModel& model, MessageLog& log) {
  InstanceNamer namer(model);
  const size_t copies = model.latticeElements.size();  // instances made below are not revisited
  for (size_t source = 0; source < copies; ++source) {
    const std::optional<size_t> family = FamilyOf(model.latticeElements[source]);
    if (!family) continue;
    size_t consumed = 0;
    for (size_t p = 1; p < model.lattice.size(); ++p) {
      LatticeEntry& position = model.lattice[p];
      if (position.element != static_cast<int>(source)) continue;
      if (!RoomForOneMore(model, log)) return false;
      std::optional<std::string> name = namer.Next(model.latticeElements[source], *family, consumed);
      if (!name) {
        log.LatticeMessage("LATTICE ERROR > no free name left for another instance of " +
                           std::string(kFamilies[*family].prefix));
        return false;
      }
      Element instance = model.latticeElements[source];
      instance.name = *name;
      instance.instance = true;
      instance.allocation.clear();
      position.name = std::move(*name);
      position.element = static_cast<int>(model.latticeElements.size());
      model.latticeElements.push_back(std::move(instance));
    }
  }
  return true;
}

}  // namespace

bool BuildLatticeElements(LatticeModel& model, MessageLog& log) {
  return CopyUsedDefinitions(model, log) && MakeInstances(model, log);
}

}  // namespace zan
