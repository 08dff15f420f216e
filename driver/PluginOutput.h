// What the plug-in prints, as its hosts take it: its standard output collected during a call, and its report
// lines read back as numbers. fsi-host and the OpenFOAM adapter both take the plug-in's loads through them.
#pragma once

#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One of the plug-in's report lines, "Area integral of NAME = X, Y, Z": its sum of p n A over the boundary's
// facets as it registered them.
struct ReportLine {
  std::string field;
  std::array<std::string, 3> text;  // the three components as printed
  glm::dvec3 value{0.0};
};

// One line without its end of line: the report it is, or nothing for any other line.
std::optional<ReportLine> parseReportLine(std::string_view line);

// The report lines in text, in order; other lines are passed over.
std::vector<ReportLine> parseReportLines(std::string_view text);

// Collects what the process writes to its standard output (file descriptor 1, whether through std::cout,
// stdio or write) during a call, and then hands it on: to the sink when there is one, else unchanged to the
// standard output it found, so that the console shows what it would have shown. Standard output is restored
// however the call ends.
class OutputCapture {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit OutputCapture(Sink sink = {});
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // The bytes the call wrote. Throws std::runtime_error when standard output cannot be redirected, before the
  // call; what the call throws comes through after the bytes it wrote have been handed on.
  std::string capture(const std::function<void()>& call);

 private:
  void handOn(const std::string& bytes) const;

  int fd_ = -1;  // an anonymous file the output goes to meanwhile
  Sink sink_;
};
