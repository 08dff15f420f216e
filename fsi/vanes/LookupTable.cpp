#include "LookupTable.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Formatted extraction of a double: a leading number counts, anything that does not start with one is 0.
// The profile's decimal point is "." whatever the host's global locale says, so the stream reads in the
// classic one.
double readNumber(const std::string& field) {
  double value = 0.0;
  std::istringstream stream(field);
  stream.imbue(std::locale::classic());
  stream >> value;
  return value;
}

// Whole periods are added or subtracted one at a time while that takes at most this many steps, so that a
// query's rounding is that of single steps of one period; beyond it (angles of a long run) the query is
// reduced in one step, so no query can hang the host.
constexpr double kMaxWrapSteps = 1e6;

// x brought near [a, a + p] by one exact remainder.
double reduced(double x, double a, double p) {
  x = a + std::fmod(x - a, p);
  if (x < a) x += p;
  return x;
}

// Puts x into [a, b] by whole periods p = b - a, p > 0 and x finite. Within kMaxWrapSteps the result is the
// one of repeated addition and subtraction.
double wrapPeriodic(double x, double a, double b) {
  const double p = b - a;
  if ((a - x) / p > kMaxWrapSteps || (x - b) / p > kMaxWrapSteps) x = reduced(x, a, p);
  // Rounding can make a shift overshoot the range and the next one come back; a few passes settle every
  // real query, and the interval scan handles whatever is still outside. A period below half the spacing
  // of doubles at x does not move x at all (x + p rounds back to x): one remainder then, not a loop.
  for (int pass = 0; pass < 4 && (x < a || x > b); ++pass) {
    while (x < a) {
      const double next = x + p;
      if (next == x) return reduced(x, a, p);
      x = next;
    }
    while (x > b) {
      const double next = x - p;
      if (next == x) return reduced(x, a, p);
      x = next;
    }
  }
  return x;
}

}  // namespace

LookupTable::LookupTable(std::string fileName) {
  std::ifstream file(fileName, std::ios::in);
  if (!file.is_open()) return;
  std::string line;
  std::getline(file, line);  // header
  while (std::getline(file, line)) {
    std::vector<std::string> fields;
    std::istringstream record(line);
    std::string field;
    while (std::getline(record, field, ',')) fields.push_back(field);
    for (auto& f : fields) trim(f);
    if (fields.size() < 2) continue;
    xValues.push_back(readNumber(fields[0]));
    yValues.push_back(readNumber(fields[1]));
  }
}

std::string& LookupTable::trim(std::string& s) {
  std::size_t first = 0;
  while (first < s.size() && isSpace(s[first])) ++first;
  s.erase(0, first);
  std::size_t end = s.size();
  while (end > 0 && isSpace(s[end - 1])) --end;
  s.erase(end);
  return s;
}

double LookupTable::interpolate(double x) const {
  // The reader keeps both columns equally long; a table edited from outside is read as far as both go.
  const std::size_t n = std::min(xValues.size(), yValues.size());
  if (n == 0) return 0.0;
  if (n == 1) return yValues[0];
  const double a = xValues.front();
  const double b = xValues[n - 1];
  if ((x < a || (x > b && rangeMode == 2)) && b > a && std::isfinite(x)) x = wrapPeriodic(x, a, b);
  std::size_t i = 0;
  while (i < n && !(x <= xValues[i])) ++i;
  if (i == n) i = n - 1;
  if (i == 0) return (x - xValues[0]) / (xValues[1] - xValues[0]) * (yValues[1] - yValues[0]) + yValues[0];
  return (x - xValues[i]) / (xValues[i - 1] - xValues[i]) * (yValues[i - 1] - yValues[i]) + yValues[i];
}
