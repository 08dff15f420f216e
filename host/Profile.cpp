#include "Profile.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "InputFile.h"

namespace {

std::string trimmed(const std::string& s) {
  constexpr const char* kSpace = " \t\n\v\f\r";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

double fieldValue(const std::string& text) {
  double value = 0.0;
  std::istringstream(text) >> value;
  return value;
}

}  // namespace

Profile readProfile(const std::filesystem::path& path) {
  Profile p;
  if (!isRegularFile(path)) return p;
  std::ifstream in(path);
  if (!in) return p;
  p.found = true;
  std::string text;
  std::getline(in, text);  // header
  for (std::size_t lineNumber = 2; std::getline(in, text); ++lineNumber) {
    std::vector<std::string> fields;
    std::istringstream line(text);
    for (std::string field; std::getline(line, field, ',');) fields.push_back(trimmed(field));
    if (fields.size() < 2) continue;
    p.theta.push_back(fieldValue(fields[0]));
    p.r.push_back(fieldValue(fields[1]));
    p.line.push_back(lineNumber);
  }
  return p;
}

double Profile::radius(double x) const {
  const std::size_t n = theta.size();
  if (n == 0) return 0.0;
  if (n == 1) return r[0];
  const double a = theta.front(), b = theta.back(), period = b - a;
  // Whole periods, added and subtracted one at a time as the plug-in does (the host only asks about polar
  // angles, a period or two from the table). Only a finite query with a positive period can be wrapped.
  if (std::isfinite(x) && period > 0) {
    while (x < a || x > b) {
      while (x < a) x += period;
      while (x > b) x -= period;
    }
  }
  std::size_t i = 0;
  while (i < n && !(x <= theta[i])) ++i;
  if (i == n) i = n - 1;
  if (i == 0) return (x - theta[0]) / (theta[1] - theta[0]) * (r[1] - r[0]) + r[0];
  return (x - theta[i]) / (theta[i - 1] - theta[i]) * (r[i - 1] - r[i]) + r[i];
}
