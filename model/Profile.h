// The stator profile r(theta) of a case, read and evaluated the way the plug-in does it, so that the host
// checks the table the plug-in will see and measures clearances against the contour the plug-in follows.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

struct Profile {
  bool found = false;  // false: the file could not be opened, and the plug-in sees an empty table
  std::vector<double> theta;
  std::vector<double> r;
  std::vector<std::size_t> line;  // the file line of each row, for messages
  // Every angle a number and none below the one before: the row a query falls in can then be found by
  // bisection, which finds the row the plug-in's scan from the first row finds. Set by readProfile; a table
  // filled otherwise is scanned.
  bool ascending = false;

  // The contour radius at polar angle theta: linear between rows, wrapped by whole periods (last minus first
  // abscissa) into the table, as the plug-in's periodic table does. 0 for an empty table.
  double radius(double theta) const;

 private:
  // The first row whose angle is at or beyond x in an ascending table, or the row count.
  std::size_t firstRowAtOrBeyond(double x) const;
};

// Header line skipped; one row per line with at least two comma-separated fields; fields trimmed and read
// as numbers by stream extraction (0.0 where there is none). Throws std::runtime_error, naming the file,
// for a folder, named pipe or device in the place of the file, for a first line of numbers (the header is
// missing and the first row would be lost) and for rows with semicolons between their fields.
Profile readProfile(const std::filesystem::path& path);

// The table at full precision under a header line, so that it reads back as the rows it was made of.
// Throws std::runtime_error naming `shown` (the file as its user knows it; empty: path) when it cannot be
// written.
void writeProfile(const std::filesystem::path& path, const Profile& p,
                  const std::filesystem::path& shown = {});
