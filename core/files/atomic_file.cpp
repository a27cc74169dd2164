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

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path) : path_(path) {
  // Pick a temporary name nobody uses; 64 random bits collide only by accident.
  constexpr int kNameAttempts = 8;
  std::mt19937_64 random(NameSeed());
  std::error_code ec;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const fs::path name = TemporaryNameFor(path, random());
    if (fs::exists(name, ec) || ec) continue;
    // Created exclusively: never opens somebody else's file.
    file_ = std::fopen(name.c_str(), "wbx");
    if (file_ != nullptr) temporary_ = name;
    break;
  }
  if (file_ != nullptr && fs::is_regular_file(path, ec)) old_ = std::fopen(path.c_str(), "rb");
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return;
  if (old_ != nullptr) {
    oldBytes_.resize(bytes.size());
    const bool same = std::fread(oldBytes_.data(), 1, bytes.size(), old_) == bytes.size() &&
                      std::string_view(oldBytes_) == bytes;
    if (!same) CloseOld();
  }
  failed_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size();
}

void AtomicFileWriter::CloseOld() {
  if (old_ != nullptr) std::fclose(old_);
  old_ = nullptr;
}

bool AtomicFileWriter::Commit() {
  if (file_ == nullptr) return false;
  const bool closed = std::fclose(file_) == 0;  // also reports a failed flush of the buffer
  file_ = nullptr;
  if (failed_ || !closed) {
    Discard();
    return false;
  }
  std::error_code ec;
  // The target already holds these bytes (and nothing after them): it stays, as if rewritten.
  if (old_ != nullptr && std::fgetc(old_) == EOF && !std::ferror(old_)) {
    CloseOld();
    fs::last_write_time(path_, fs::file_time_type::clock::now(), ec);
    Discard();
    return true;
  }
  CloseOld();
  const fs::file_status old = fs::status(path_, ec);
  if (!ec && fs::is_regular_file(old)) {
    fs::permissions(temporary_, old.permissions(), ec);  // best effort: keep the user's mode
  }
  fs::rename(temporary_, path_, ec);
  if (ec) {
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void AtomicFileWriter::Discard() {
  CloseOld();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  std::error_code ignored;
  if (!temporary_.empty()) fs::remove(temporary_, ignored);
  temporary_.clear();
}

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  AtomicFileWriter file(path);
  file.Write(bytes);
  return file.Commit();
}

bool WriteFileInChunks(const fs::path& path, const std::function<void(TextOutput&)>& write) {
  AtomicFileWriter file(path);
  if (!file.IsOpen()) return false;
  TextOutput text([&file](std::string_view chunk) { file.Write(chunk); });
  write(text);
  text.Flush();
  return file.Commit();
}

}  // namespace zan
