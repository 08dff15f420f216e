// The stator profile reader on arbitrary file contents, and interpolate on arbitrary queries.
// Input: a byte choosing the range mode and the number of queries, the queries (8 bytes each, any double),
// then the file's contents.
#include <cmath>
#include <cstdint>
#include <string>

#include "Harness.h"
#include "vanes/LookupTable.h"

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint32_t rangeMode = (mode & 1) ? 2 : (mode >> 1) % 4;
  std::vector<double> queries((mode >> 3) % 17);
  for (double& q : queries) q = in.raw<double>();
  std::string contents = in.rest();

  const std::filesystem::path path = fuzz::scratch() / "profile.csv";
  fuzz::writeFile(path, contents);
  LookupTable table(path.string());
  if (table.xValues.size() != table.yValues.size())
    fuzz::violated("abscissas and ordinates differ in number");
  table.rangeMode = rangeMode;

  // Queries the table answers without wrapping too: every abscissa, and the ends shifted by whole periods.
  const std::size_t n = table.xValues.size();
  if (n >= 1) {
    queries.push_back(table.xValues.front());
    queries.push_back(table.xValues.back());
  }
  if (n >= 2) {
    const double p = table.xValues.back() - table.xValues.front();
    queries.push_back(table.xValues.front() - 1e7 * p);
    queries.push_back(table.xValues.back() + 3.5 * p);
  }
  for (double q : queries) {
    const double r = table.interpolate(q);
    // Without abscissas there is nothing to interpolate; with one there is nothing but its ordinate.
    if (n == 0 && r != 0.0) fuzz::violated("an empty table does not give 0.0");
    if (n == 1 && !(r == table.yValues[0] || (std::isnan(r) && std::isnan(table.yValues[0]))))
      fuzz::violated("a table of one record does not give its ordinate");
  }

  LookupTable::trim(contents);
  if (!contents.empty() && (isSpace(contents.front()) || isSpace(contents.back())))
    fuzz::violated("trim leaves whitespace at an end");
  return 0;
}
