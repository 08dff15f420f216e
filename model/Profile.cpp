#include "model/Profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "model/InputFile.h"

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

std::vector<std::string> fieldsOf(const std::string& text) {
  std::vector<std::string> fields;
  std::istringstream line(text);
  for (std::string field; std::getline(line, field, ',');) fields.push_back(trimmed(field));
  return fields;
}

bool isNumber(const std::string& text) {
  double value = 0.0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// At most this much of a line goes into a message.
std::string excerpt(const std::string& text) {
  constexpr std::size_t kMost = 40;
  std::string result;
  for (char c : text.substr(0, kMost)) result += c >= 0x20 && c < 0x7f ? c : '?';
  return text.size() > kMost ? result + "..." : result;
}

[[noreturn]] void fail(const std::filesystem::path& path, std::size_t line, const std::string& what) {
  throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + what);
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
  // The plug-in skips the first line whatever it holds: a table without its header loses its first row.
  if (const auto header = fieldsOf(text); header.size() >= 2 && isNumber(header[0]) && isNumber(header[1]))
    fail(path, 1,
         "has no header line: the first line (\"" + excerpt(trimmed(text)) +
             "\") is a row, and the first line is skipped as the header; put a line such as \"theta, r\" "
             "before the rows");
  for (std::size_t lineNumber = 2; std::getline(in, text); ++lineNumber) {
    if (text.find(';') != std::string::npos)
      fail(path, lineNumber,
           "separates its fields with semicolons (\"" + excerpt(trimmed(text)) +
               "\"); the rows are theta, r separated by a comma, with a decimal point");
    const std::vector<std::string> fields = fieldsOf(text);
    if (fields.size() < 2) continue;
    p.theta.push_back(fieldValue(fields[0]));
    p.r.push_back(fieldValue(fields[1]));
    p.line.push_back(lineNumber);
  }
  p.ascending = std::none_of(p.theta.begin(), p.theta.end(), [](double t) { return std::isnan(t); }) &&
                std::is_sorted(p.theta.begin(), p.theta.end());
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
  // The first row at or beyond x; a query that is not a number is beyond every row.
  if (ascending && !std::isnan(x))
    i = firstRowAtOrBeyond(x);
  else
    while (i < n && !(x <= theta[i])) ++i;
  if (i == n) i = n - 1;
  if (i == 0) return (x - theta[0]) / (theta[1] - theta[0]) * (r[1] - r[0]) + r[0];
  return (x - theta[i]) / (theta[i - 1] - theta[i]) * (r[i - 1] - r[i]) + r[i];
}

std::size_t Profile::firstRowAtOrBeyond(double x) const {
  const std::size_t n = theta.size();
  const auto row = [&](std::vector<double>::const_iterator at) {
    return static_cast<std::size_t>(at - theta.begin());
  };
  const double a = theta.front(), span = theta.back() - a;
  if (!(span > 0 && x >= a && x <= theta.back())) return row(std::lower_bound(theta.begin(), theta.end(), x));
  // Profiles are sampled at even steps, mostly: the row is where x's share of the span points, or a few rows
  // from there. Bisection beyond those few finds it in any other table. The guess lies in 0 .. n-1, as
  // rounding keeps x - a at most the span.
  constexpr int kSteps = 4;
  auto i = static_cast<std::size_t>((x - a) / span * static_cast<double>(n - 1));
  if (theta[i] >= x) {
    for (int k = 0; k < kSteps && i > 0 && theta[i - 1] >= x; ++k) --i;
    if (i > 0 && theta[i - 1] >= x) i = row(std::lower_bound(theta.begin(), theta.begin() + i, x));
  } else {
    for (int k = 0; k < kSteps && i < n && theta[i] < x; ++k) ++i;
    if (i < n && theta[i] < x) i = row(std::lower_bound(theta.begin() + i, theta.end(), x));
  }
  return i;
}

void writeProfile(const std::filesystem::path& path, const Profile& p, const std::filesystem::path& shown) {
  std::ofstream out(path);
  out << "theta [rad],r\n";
  char row[96];
  for (std::size_t i = 0; i < p.theta.size(); ++i) {
    std::snprintf(row, sizeof row, "%.17g,%.17g\n", p.theta[i], p.r[i]);
    out << row;
  }
  out.close();
  if (!out) throw std::runtime_error((shown.empty() ? path : shown).string() + ": cannot be written");
}
