#include "core/files/atomic_file.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace zan {
namespace {

namespace fs = std::filesystem;

// Seed for temporary names: the clock, mixed with the system's entropy source when it has one.
std::uint64_t NameSeed() {
  auto seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
    // No entropy source: the clock alone still separates successive writers.
  }
  return seed;
}

// A name beside the target: target name + ".tmp" + 16 hex digits.
fs::path TemporaryNameFor(const fs::path& target, std::uint64_t tag) {
  char hex[16];
  auto r = std::to_chars(hex, hex + sizeof hex, tag, 16);
  fs::path name = target;
  name += ".tmp";
  name += std::string_view(hex, static_cast<size_t>(r.ptr - hex));
  return name;
}

// Creates `name` exclusively (never opens somebody else's file) and writes all bytes.
// False, with nothing left behind, when any step fails.
bool WriteNewFile(const fs::path& name, std::string_view bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wbx");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;  // also reports a failed flush of the buffer
  if (written && closed) return true;
  std::error_code ignored;
  fs::remove(name, ignored);
  return false;
}

}  // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  // Pick a temporary name nobody uses; 64 random bits collide only by accident.
  constexpr int kNameAttempts = 8;
  std::mt19937_64 random(NameSeed());
  fs::path temporary;
  std::error_code ec;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = TemporaryNameFor(path, random());
    if (!fs::exists(temporary, ec) && !ec) break;
    temporary.clear();
  }
  if (temporary.empty() || !WriteNewFile(temporary, bytes)) return false;

  const fs::file_status old = fs::status(path, ec);
  if (!ec && fs::is_regular_file(old)) {
    fs::permissions(temporary, old.permissions(), ec);  // best effort: keep the user's mode
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace zan
