#include "core/expansion/expansion_elements.h"

#include <array>
#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zan {
namespace {

// Monitors and correctors whose every occurrence becomes an element of its own in the expansion.
struct InstanceFamily {
  int kind;
  std::string_view prefix;  // the element name that asks for instances
};
constexpr std::array<InstanceFamily, 3> kFamilies{{
    {kMonitor, "MON"},
    {kHCorrector, "CH"},
    {kVCorrector, "CV"},
}};
constexpr int kNumberedNames = 1000;  // three-digit suffixes 000..999
constexpr size_t kSuffixLength = 3;

std::string TooManyInstancesMessage() {
  return "LATTICE ERROR > too many lattice elements (max." + std::to_string(kMaxElements) +
         ") including the instances of MON, CH and CV!";
}

bool IsFamilyMember(const Element& element) {
  for (const InstanceFamily& f : kFamilies) {
    if (element.kind == f.kind && element.name == f.prefix) return true;
  }
  return false;
}

bool IsOrbitDevice(const Element& element) {
  return element.kind == kMonitor || element.kind == kHCorrector || element.kind == kVCorrector;
}

enum class InstanceError { kNone, kTooManyElements, kNoFreeName };

struct InstanceOutcome {
  InstanceError error = InstanceError::kNone;
  std::string prefix;  // of the element that ran out of names
  int made = 0;
};

// Names of the instances: allocation device names first, then the source's name (cut so that
// the suffix fits) with a three-digit number.
class InstanceNamer {
 public:
  explicit InstanceNamer(const LatticeModel& model) {
    for (const Element& e : model.definedElements) taken_.insert(e.name);
    for (const Element& e : model.latticeElements) taken_.insert(e.name);
  }

  // The next name for an occurrence of `source`, with `consumed` of its allocation entries and
  // `counter` of its numbers used so far; nothing when the prefix has no free number left.
  std::optional<std::string> Next(const Element& source, size_t& consumed, int& counter) {
    std::optional<std::string> name;
    if (consumed < source.allocation.size()) {
      name = CutName(source.allocation[consumed++].device);
    } else {
      name = NextNumbered(Prefix(source), counter);
    }
    if (name) taken_.insert(*name);
    return name;
  }

  static std::string Prefix(const Element& source) {
    return source.name.substr(0, kMaxNameLength - kSuffixLength);
  }

 private:
  // The counter counts on; the suffix is its last three digits. A name already in use is
  // skipped, so that no two lattice elements share a name even after the suffix wraps.
  std::optional<std::string> NextNumbered(const std::string& prefix, int& counter) {
    for (int attempt = 0; attempt < kNumberedNames; ++attempt) {
      const int suffix = ++counter % kNumberedNames;
      std::string name = prefix;
      name += static_cast<char>('0' + suffix / 100);
      name += static_cast<char>('0' + suffix / 10 % 10);
      name += static_cast<char>('0' + suffix % 10);
      if (!taken_.contains(name)) return name;
    }
    return std::nullopt;
  }

  std::unordered_set<std::string> taken_;
};

// Copies of the defined elements some position uses, and every position's element index.
bool CopyUsedDefinitions(LatticeModel& model, MessageLog& log) {
  std::unordered_set<std::string_view> used;
  for (size_t p = 1; p < model.lattice.size(); ++p) used.insert(model.lattice[p].name);
  std::unordered_map<std::string_view, int> firstCopy;
  for (const Element& definition : model.definedElements) {
    if (!used.contains(definition.name)) continue;
    if (model.latticeElements.size() >= static_cast<size_t>(kMaxElements)) {
      log.LatticeMessage(TooManyInstancesMessage());
      return false;
    }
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

// Every position referring to a lattice element that `wanted` picks (among those that exist
// before the call) gets a new name and an instance copy of its own, in lattice order.
template <typename Wanted>
InstanceOutcome MakeInstances(LatticeModel& model, Wanted wanted) {
  InstanceOutcome outcome;
  InstanceNamer namer(model);
  const size_t copies = model.latticeElements.size();  // instances made below are not revisited
  for (size_t source = 0; source < copies; ++source) {
    if (!wanted(source)) continue;
    size_t consumed = 0;
    int counter = 0;
    for (size_t p = 1; p < model.lattice.size(); ++p) {
      LatticeEntry& position = model.lattice[p];
      if (position.element != static_cast<int>(source)) continue;
      if (model.latticeElements.size() >= static_cast<size_t>(kMaxElements)) {
        outcome.error = InstanceError::kTooManyElements;
        return outcome;
      }
      std::optional<std::string> name = namer.Next(model.latticeElements[source], consumed, counter);
      if (!name) {
        outcome.error = InstanceError::kNoFreeName;
        outcome.prefix = InstanceNamer::Prefix(model.latticeElements[source]);
        return outcome;
      }
      Element instance = model.latticeElements[source];
      instance.name = *name;
      instance.instance = true;
      instance.allocation.clear();
      position.name = std::move(*name);
      position.element = static_cast<int>(model.latticeElements.size());
      model.latticeElements.push_back(std::move(instance));
      ++outcome.made;
    }
  }
  return outcome;
}

}  // namespace

bool BuildLatticeElements(LatticeModel& model, MessageLog& log) {
  if (!CopyUsedDefinitions(model, log)) return false;
  const InstanceOutcome outcome =
      MakeInstances(model, [&](size_t e) { return IsFamilyMember(model.latticeElements[e]); });
  if (outcome.error == InstanceError::kTooManyElements) log.LatticeMessage(TooManyInstancesMessage());
  if (outcome.error == InstanceError::kNoFreeName) {
    log.LatticeMessage("LATTICE ERROR > no free name left for another instance of " + outcome.prefix);
  }
  return outcome.error == InstanceError::kNone;
}

int SeparateSharedDevices(LatticeModel& model, std::string& error) {
  std::vector<int> uses(model.latticeElements.size(), 0);
  for (size_t p = 1; p < model.lattice.size(); ++p) {
    const int e = model.lattice[p].element;
    if (e >= 0 && e < static_cast<int>(uses.size())) ++uses[static_cast<size_t>(e)];
  }
  std::vector<LatticeEntry> lattice = model.lattice;
  const size_t elements = model.latticeElements.size();
  const InstanceOutcome outcome = MakeInstances(model, [&](size_t e) {
    return uses[e] > 1 && IsOrbitDevice(model.latticeElements[e]);
  });
  if (outcome.error == InstanceError::kNone) return outcome.made;
  model.lattice = std::move(lattice);
  model.latticeElements.resize(elements);
  error = outcome.error == InstanceError::kTooManyElements
              ? "too many lattice elements (max. " + std::to_string(kMaxElements) +
                    ") for an element of its own at every monitor and corrector"
              : "no free name left for another instance of " + outcome.prefix;
  return -1;
}

}  // namespace zan
