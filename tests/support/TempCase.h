// A throw-away case folder for a test: CASE/case_profile.csv at the root and the working directory moved
// to CASE/run/rank-0, two levels below, where the plug-in looks for "../../case_profile.csv".
#pragma once

#include <filesystem>
#include <string>

class TempCase {
 public:
  // profileText: the whole content of case_profile.csv; no file is written when it is empty.
  explicit TempCase(const std::string& profileText = {});
  ~TempCase();
  TempCase(const TempCase&) = delete;
  TempCase& operator=(const TempCase&) = delete;

  // Replaces the profile file's content.
  void writeProfile(const std::string& text) const;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
};

// The content of a file, read whole.
std::string readFile(const std::filesystem::path& path);
