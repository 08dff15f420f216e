/*
 * Gives the fuzz targets a library reset, a way to report findings, a scratch folder and doubles
 * drawn from the input. The folder is made on the first call of scratch and shared by later calls,
 * so a file written again under one name replaces the last.
 */
#include "Harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "machine.h"
#include "support/ResetGlobals.h"

namespace fuzz {

void resetLibrary() {
  resetGlobals();
}

void violated(const char* what) {
  // Replay accepts an abort only when the last line is a contract diagnostic; this text is none,
  // so it counts as failed.
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

namespace {

std::filesystem::path makeScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fsi-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) violated("cannot create a scratch folder");
  // Static, so the captureless exit handler can reach it; registered after its construction, the
  // handler runs before its destruction.
  static std::filesystem::path made;
  made = pattern;
  std::atexit([] {
    // With an error code, a failed removal does not throw out of the exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  });
  return made;
}

}  // namespace

const std::filesystem::path& scratch() {
  static const std::filesystem::path path = makeScratch();
  return path;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double Input::number() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const double special[] = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   2.0,
                                   machine::kReferenceRadius,
                                   3.141592653589793,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   -std::numeric_limits<double>::quiet_NaN(),
                                   kInf,
                                   -kInf,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::lowest(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   1e15,
                                   -9007199254740993.0};
  constexpr std::size_t kSpecial = sizeof special / sizeof special[0];
  const std::uint8_t pick = byte();
  // Picks 0 to 17 index the table; exhausted input reads as pick 0 and gives 0.0.
  if (pick < kSpecial) return special[pick];
  if (pick < 128) return raw<double>();
  // Ordinary values: a small signed integer over a power of two.
  return static_cast<double>(static_cast<std::int8_t>(byte())) / (1 << (pick % 8));
}

}  // namespace fuzz
