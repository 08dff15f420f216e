// Shared by the fuzz targets: the library's state back to its state at load before every input, the
// recovery from defined stops, and a reader that turns the fuzzer's bytes into arguments.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "contract.h"

namespace fuzz {

// Empties every global of the library and drops whatever was resolved against them, as at load. The globals
// outlive an input: without this, every input would run on the state the previous ones left.
void resetLibrary();

// Runs f and returns the contract check that stopped it, or nullptr when it returned. A failed check is
// the defined stop: in a fuzz build it throws contract::Stop, which ends the call here and is not a finding;
// in any other build it ends the process with its diagnostic, which the replay tool accepts.
template <typename F>
const contract::Site* stopIn(F&& f) {
#ifdef FSI_FUZZ
  try {
    f();
  } catch (const contract::Stop& stop) {
    return stop.site;
  }
#else
  f();
#endif
  return nullptr;
}

// Runs f; returns false after a defined stop (see stopIn).
template <typename F>
bool untilStop(F&& f) {
  return stopIn(std::forward<F>(f)) == nullptr;
}

// A property of the library that an input broke: a finding, like a crash.
[[noreturn]] void violated(const char* what);

// A scratch folder of this process, made once and removed at exit.
const std::filesystem::path& scratch();
void writeFile(const std::filesystem::path& path, const std::string& text);

// The fuzzer's bytes, consumed from the front. Reads past the end give zeros, so every input is usable.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining() const { return size_ - at_; }
  bool empty() const { return at_ == size_; }

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  template <typename T>
  T raw() {
    T value{};
    unsigned char bytes[sizeof(T)] = {};
    const std::size_t n = std::min(sizeof(T), remaining());
    if (n) std::memcpy(bytes, data_ + at_, n);
    at_ += n;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

  // Up to n bytes.
  std::string text(std::size_t n) {
    n = std::min(n, remaining());
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  std::string rest() { return text(remaining()); }

  // A double that is often one of the values that break arithmetic: zeros, NaN, infinities, extremes.
  double number();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
