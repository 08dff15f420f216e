#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A one-dimensional table of samples (x, y), read from a comma-separated file with a header line and
// evaluated by piecewise-linear interpolation.
class LookupTable {
 public:
  // An empty table: every query gives 0.0.
  LookupTable() = default;
  // Reads the file: the first line is a header, then one record "x, y[, ignored...]" per line. A file that
  // cannot be opened leaves the table empty, without notice.
  explicit LookupTable(std::string fileName);
  LookupTable(const LookupTable&) = default;
  LookupTable& operator=(const LookupTable&) = default;
  virtual ~LookupTable() = default;

  // Removes the whitespace (space, \t, \n, \v, \f, \r) at both ends of s, in place.
  static std::string& trim(std::string& s);

  // The table's value at x. Abscissas are expected in ascending order. Queries below the first abscissa
  // are brought into range by whole periods (last abscissa minus first); so are queries above the last
  // one when rangeMode is 2, otherwise those extrapolate along the last segment.
  double interpolate(double x) const;

  std::vector<double> xValues;
  std::vector<double> yValues;
  // 2: periodic above the last abscissa; any other value: linear extrapolation there.
  std::uint32_t rangeMode = 0;
};
