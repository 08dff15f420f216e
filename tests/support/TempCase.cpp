/*
 * Creates a uniquely named folder, moves the whole process into it and undoes both on destruction,
 * so cases alive together must be destroyed in reverse order.
 */
#include "TempCase.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempCase::TempCase(const std::string& profileText) : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "fsi-case-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary case folder");
  root_ = pattern;
  std::filesystem::create_directories(root_ / "run" / "rank-0");
  if (!profileText.empty()) writeProfile(profileText);
  std::filesystem::current_path(root_ / "run" / "rank-0");
}

TempCase::~TempCase() {
  std::error_code ignored;
  // Leave the folder before deleting it; the error code keeps a failure from throwing out of the
  // destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(root_, ignored);
}

void TempCase::writeProfile(const std::string& text) const {
  std::ofstream(root_ / "case_profile.csv", std::ios::binary) << text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}
