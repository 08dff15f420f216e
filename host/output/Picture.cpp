#include "host/output/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/output/Vtk.h"

namespace {

constexpr const char* kVaneColours[machine::kVaneCount] = {"#1f77b4", "#ff7f0e", "#2ca02c",
                                                           "#d62728", "#9467bd", "#8c564b"};
constexpr double kWidth = 1180, kHeight = 640;
constexpr const char* kMinus = "\u2212";
constexpr const char* kThinSpace = "\u2009";
// Font sizes of the tick labels, the axis titles and the panel titles.
constexpr double kTickFont = 12, kAxisFont = 13, kTitleFont = 16;

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

// Characters, not bytes: the labels hold a few multibyte signs (minus, thin space, superscripts).
std::size_t characters(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A generous estimate of a text's width in a sans-serif font: the layout keeps texts apart by it, as there
// is no font to measure with.
double textWidth(const std::string& s, double fontSize) {
  return 0.6 * fontSize * static_cast<double>(characters(s));
}

std::string superscript(int n) {
  static const char* const kDigits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                        "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string digits = std::to_string(n < 0 ? -static_cast<long>(n) : n), out = n < 0 ? "\u207b" : "";
  for (char c : digits) out += kDigits[c - '0'];
  return out;
}

// |v| with `decimals` decimals, its integer part in groups of three when `group`, and a minus sign when
// what is printed is not zero.
std::string plainNumber(double v, int decimals, bool group) {
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(v));
  std::string digits = text, whole = digits.substr(0, digits.find('.')), rest = digits.substr(whole.size());
  if (group && whole.size() > 3) {
    std::string grouped;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += kThinSpace;
      grouped += whole[i];
    }
    whole = grouped;
  }
  const bool zero = digits.find_first_not_of("0.") == std::string::npos;
  return (v < 0 && !zero ? kMinus : "") + whole + rest;
}

// A single value in a note or beside a level: four significant digits, trailing zeros dropped, a power of
// ten only for values too large or small to read.
std::string quantity(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "none" : (v < 0 ? std::string(kMinus) + "\u221e" : "\u221e");
  if (v == 0) return "0";
  const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(v))));
  if (magnitude >= 9 || magnitude < -4) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3e", std::abs(v));
    std::string mantissa = text;
    const int power = std::stoi(mantissa.substr(mantissa.find('e') + 1));
    mantissa.resize(mantissa.find('e'));
    while (mantissa.ends_with('0')) mantissa.pop_back();
    if (mantissa.ends_with('.')) mantissa.pop_back();
    return (v < 0 ? kMinus : "") + mantissa + "\u00d710" + superscript(power);
  }
  std::string s = plainNumber(v, std::max(0, 3 - magnitude), std::abs(v) >= 1e4);
  if (s.find('.') != std::string::npos) {
    while (s.ends_with('0')) s.pop_back();
    if (s.ends_with('.')) s.pop_back();
  }
  return s;
}

// "what [unit]", the axis's power of ten in the brackets when its labels count in one.
std::string axisTitle(const std::string& what, const std::string& unit, int exponent) {
  std::string bracket = exponent != 0 ? "\u00d710" + superscript(exponent) : "";
  if (!unit.empty()) bracket += (bracket.empty() ? "" : " ") + unit;
  return bracket.empty() ? what : what + " [" + bracket + "]";
}

// The power of ten, a multiple of 3, that labels of values up to `largest` in magnitude count in: 0 for
// values that read well as they are.
int exponentFor(double largest) {
  if (!(largest > 0) || !std::isfinite(largest) || (largest >= 1e-3 && largest < 1e6)) return 0;
  const int e = 3 * static_cast<int>(std::floor(std::log10(largest) / 3));
  const double scale = std::pow(10.0, e);
  return scale > 0 && std::isfinite(scale) ? e : 0;
}

// The angle axis's ticks as an axis, for their labels.
TickAxis angleAxis(double first, double last) {
  TickAxis axis{first, last, 0.0, angleTicks(first, last), 0};
  if (axis.ticks.size() >= 2) axis.step = axis.ticks[1] - axis.ticks[0];
  axis.exponent = exponentFor(std::max(std::abs(first), std::abs(last)));
  return axis;
}

// Every sample up to kPictureLinePoints of them, and always the last.
std::vector<std::size_t> thinned(std::size_t n) {
  std::vector<std::size_t> picks;
  const std::size_t stride = std::max<std::size_t>(1, (n + kPictureLinePoints - 1) / kPictureLinePoints);
  for (std::size_t i = 0; i < n; i += stride) picks.push_back(i);
  if (n > 0 && picks.back() != n - 1) picks.push_back(n - 1);
  return picks;
}

class Svg {
 public:
  void text(double x, double y, const std::string& s, const std::string& extra = "") {
    out_ << "<text x=\"" << num(x) << "\" y=\"" << num(y) << "\" " << extra << ">" << xmlEscaped(s)
         << "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, const std::string& style) {
    out_ << "<line x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\"" << num(x2) << "\" y2=\""
         << num(y2) << "\" " << style << "/>\n";
  }
  void polyline(const std::vector<std::pair<double, double>>& points, const std::string& style, bool closed) {
    out_ << (closed ? "<polygon" : "<polyline") << " points=\"";
    for (const auto& [x, y] : points) out_ << num(x) << ',' << num(y) << ' ';
    out_ << "\" fill=\"none\" " << style << "/>\n";
  }
  void frame(double x, double y, double w, double h) {
    out_ << "<rect x=\"" << num(x) << "\" y=\"" << num(y) << "\" width=\"" << num(w) << "\" height=\""
         << num(h) << "\" fill=\"none\" stroke=\"#333\"/>\n";
  }
  void raw(const std::string& s) { out_ << s; }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

std::string fontSize(double size) {
  return "font-size=\"" + quantity(size) + "\"";
}

// Text over lines: a white outline keeps it readable where it crosses a curve.
constexpr const char* kHalo = "stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"";

// A value axis on the left of a frame: its ticks, grid lines and labels, and its title above the frame,
// starting over the labels, so that no title length runs into them. Returns the title's right end.
double valueAxis(Svg& svg, double x0, double y0, double w, const TickAxis& axis, const std::string& title,
                 const auto& py) {
  double widest = 0;
  for (double v : axis.ticks) {
    const std::string s = tickLabel(v, axis);
    widest = std::max(widest, textWidth(s, kTickFont));
    svg.line(x0, py(v), x0 + w, py(v), "stroke=\"#eee\"");
    svg.line(x0 - 4, py(v), x0, py(v), "stroke=\"#333\"");
    svg.text(x0 - 6, py(v) + 4, s, "text-anchor=\"end\" " + fontSize(kTickFont));
  }
  const double x = std::max(6.0, x0 - 6 - widest);
  svg.text(x, y0 - 10, title, fontSize(kAxisFont));
  return x + textWidth(title, kAxisFont);
}

// The rotor angle axis under a frame: ticks, grid lines and labels.
void angleAxisUnder(Svg& svg, double y0, double h, const TickAxis& axis, const auto& px) {
  for (double a : axis.ticks) {
    svg.line(px(a), y0, px(a), y0 + h, "stroke=\"#eee\"");
    svg.line(px(a), y0 + h, px(a), y0 + h + 4, "stroke=\"#333\"");
    svg.text(px(a), y0 + h + 17, tickLabel(a, axis), "text-anchor=\"middle\" " + fontSize(kTickFont));
  }
}

struct LegendEntry {
  std::string name;
  const char* colour;
};

double legendWidth(const std::vector<LegendEntry>& entries) {
  double width = 0;
  for (const LegendEntry& e : entries) width += 24 + textWidth(e.name, kTickFont) + 14;
  return width - 14;
}

// The entries in a row from x, their text's baseline at y.
void legendRow(Svg& svg, double x, double y, const std::vector<LegendEntry>& entries) {
  for (const LegendEntry& e : entries) {
    svg.line(x, y - 4, x + 20, y - 4, std::string("stroke=\"") + e.colour + "\" stroke-width=\"3\"");
    svg.text(x + 24, y, e.name, fontSize(kTickFont));
    x += 24 + textWidth(e.name, kTickFont) + 14;
  }
}

void contourPanel(Svg& svg, const Profile& profile, const std::array<VaneTip, machine::kVaneCount>& tips,
                  const std::vector<RunSample>& samples, std::optional<double> rotorRadius,
                  const PictureUnits& units) {
  const double cx = 300, cy = 330, extent = 250;
  double rMax = machine::kReferenceRadius;
  for (double r : profile.r)
    if (std::isfinite(r)) rMax = std::max(rMax, std::abs(r));
  const double scale = extent / (1.05 * rMax);
  const auto at = [&](double x, double y) { return std::pair{cx + scale * x, cy - scale * y}; };

  svg.text(cx, 34, "Stator contour and vane tip tracks, seen from +z",
           "text-anchor=\"middle\" " + fontSize(kTitleFont));
  const bool rotor =
      rotorRadius && std::isfinite(*rotorRadius) && *rotorRadius > 0 && *rotorRadius < 2 * rMax;
  if (rotor)
    svg.raw("<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(scale * *rotorRadius) +
            "\" fill=\"#f2f2f2\" stroke=\"#888\" stroke-width=\"1.2\"/>\n");
  svg.line(cx - extent, cy, cx + extent, cy, "stroke=\"#ddd\"");
  svg.line(cx, cy - extent, cx, cy + extent, "stroke=\"#ddd\"");

  std::vector<std::pair<double, double>> ring;
  for (int j = 0; j < 720; ++j) {
    const double theta = machine::kFullTurn * j / 720;
    ring.push_back(
        at(machine::kReferenceRadius * std::cos(theta), machine::kReferenceRadius * std::sin(theta)));
  }
  svg.polyline(ring, "stroke=\"#999\" stroke-dasharray=\"4 4\"", true);
  if (profile.theta.size() >= 2) {
    ring.clear();
    for (int j = 0; j < 720; ++j) {
      const double theta = machine::kFullTurn * j / 720;
      const double r = profile.radius(theta);
      ring.push_back(at(r * std::cos(theta), r * std::sin(theta)));
    }
    svg.polyline(ring, "stroke=\"#333\" stroke-width=\"3\"", true);
  }

  for (int k = 0; k < machine::kVaneCount; ++k) {
    if (!tips[k].present || samples.empty()) continue;
    const std::string colour = std::string("stroke=\"") + kVaneColours[k] + "\"";
    std::vector<std::pair<double, double>> track;
    for (std::size_t i : thinned(samples.size()))
      track.push_back(at(samples[i].vanes[k].tip.x, samples[i].vanes[k].tip.y));
    svg.polyline(track, colour + " stroke-width=\"1.2\"", false);
    // The vane where the run left it: from its innermost vertex out to its tip, along its axis.
    const VaneSample& last = samples.back().vanes[k];
    const double length = tips[k].referenceRadius - tips[k].innerReferenceRadius;
    const glm::dvec2 dir = last.tipRadius > 0 ? last.tip / last.tipRadius : glm::dvec2(0.0);
    const glm::dvec2 inner = last.tip - length * dir;
    const auto [x1, y1] = at(inner.x, inner.y);
    const auto [x2, y2] = at(last.tip.x, last.tip.y);
    svg.line(x1, y1, x2, y2, colour + " stroke-width=\"5\" stroke-linecap=\"round\"");
    const auto [lx, ly] = at(last.tip.x + 0.12 * rMax * dir.x, last.tip.y + 0.12 * rMax * dir.y);
    svg.text(lx, ly + 5, std::to_string(k),
             "text-anchor=\"middle\" " + fontSize(14) + " fill=\"" + kVaneColours[k] + "\"");
  }

  // A scale bar in the lower left corner, clear of the contour: a round length near a quarter of the
  // stator's radius, in the picture's length unit.
  const double quarter = 0.25 * rMax * units.lengthFactor;
  if (std::isfinite(quarter) && quarter > 0) {
    const double power = std::pow(10.0, std::floor(std::log10(quarter)));
    double bar = power;
    for (double m : {2.0, 5.0})
      if (m * power <= quarter) bar = m * power;
    const double px = scale * bar / units.lengthFactor, x = cx - extent + 6, y = cy + extent - 6;
    if (std::isfinite(px) && px > 0) {
      const std::string style = "stroke=\"#333\" stroke-width=\"2\"";
      svg.line(x, y, x + px, y, style);
      svg.line(x, y - 5, x, y + 5, style);
      svg.line(x + px, y - 5, x + px, y + 5, style);
      svg.text(x + px / 2, y - 9, quantity(bar) + " " + units.length,
               "text-anchor=\"middle\" " + fontSize(kTickFont));
    }
  }

  const std::string caption = "text-anchor=\"middle\" " + fontSize(11) + " fill=\"#555\"";
  std::string first = "dark: stator contour; ";
  if (rotor)
    first += "grey: rotor, radius " + quantity(*rotorRadius * units.lengthFactor) + " " + units.length + "; ";
  svg.text(cx, kHeight - 30, first + "thick: vanes at the last step", caption);
  svg.text(cx, kHeight - 14,
           "dashed: unmoved vane tips, radius " + quantity(machine::kReferenceRadius * units.lengthFactor) +
               " " + units.length + "; thin: the tip tracks",
           caption);
}

void offsetPanel(Svg& svg, const std::array<VaneTip, machine::kVaneCount>& tips,
                 const std::vector<RunSample>& samples, const RunRanges& ranges, const PictureUnits& units) {
  const double x0 = 660, y0 = 80, w = 480, h = 430;
  svg.text(x0 + w / 2, 34, "Vane offsets over the rotor angle",
           "text-anchor=\"middle\" " + fontSize(kTitleFont));
  svg.frame(x0, y0, w, h);

  const double f = units.lengthFactor;
  if (samples.empty() || !(ranges.leastOffset <= ranges.mostOffset)) {
    svg.text(x0 + w / 2, y0 + h / 2, "no vane moved", "text-anchor=\"middle\" " + fontSize(14));
    return;
  }
  const TickAxis values = roundTicks(ranges.leastOffset * f, ranges.mostOffset * f);
  const double lo = values.lo, hi = values.hi > values.lo ? values.hi : values.lo + 1;
  const double a0 = machine::degrees(samples.front().angle);
  double a1 = machine::degrees(samples.back().angle);
  if (!(a1 > a0)) a1 = a0 + 1;
  const auto px = [&](double degrees) { return x0 + (degrees - a0) / (a1 - a0) * w; };
  const auto py = [&](double offset) { return y0 + h - (offset - lo) / (hi - lo) * h; };

  const TickAxis angles = angleAxis(a0, a1);
  angleAxisUnder(svg, y0, h, angles, px);
  valueAxis(svg, x0, y0, w, values,
            axisTitle("vane offset: tip radius less the unmoved one", units.length, values.exponent), py);
  svg.text(x0 + w / 2, y0 + h + 38, axisTitle("rotor angle", "deg", angles.exponent),
           "text-anchor=\"middle\" " + fontSize(kAxisFont));

  std::vector<LegendEntry> legend;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    if (!tips[k].present) continue;
    legend.push_back({"vane " + std::to_string(k), kVaneColours[k]});
    std::vector<std::pair<double, double>> line;
    for (std::size_t i : thinned(samples.size()))
      line.push_back({px(machine::degrees(samples[i].angle)), py(samples[i].vanes[k].offset * f)});
    svg.polyline(line, std::string("stroke=\"") + kVaneColours[k] + "\" stroke-width=\"1.8\"", false);
  }
  legendRow(svg, x0 + (w - legendWidth(legend)) / 2, y0 + h + 64, legend);
  svg.text(x0 + w / 2, kHeight - 14,
           "clearance between the vane tips and the stator: " + quantity(ranges.leastClearance * f) + " to " +
               quantity(ranges.mostClearance * f) + " " + units.length,
           "text-anchor=\"middle\" " + fontSize(11) + " fill=\"#555\"");
}

// The smallest of 1, 2 and 5 times a power of ten that is not below x (positive and finite).
double roundUp(double x) {
  const double power = std::pow(10.0, std::floor(std::log10(x)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * power >= x) return m * power;
  return 10 * power;
}

double tickSpacing(double span) {
  constexpr double kIntervals = 12;
  if (span > 60 * kIntervals) return 360 * std::max(1.0, roundUp(span / 360 / kIntervals));
  if (span >= 120) return 60;
  if (span >= 30) return 10;
  if (span >= 3) return 1;
  return roundUp(span / 4);
}

// One line of a plot panel: (rotor angle in degrees, value) points.
struct Series {
  std::string name;
  const char* colour;
  std::vector<std::pair<double, double>> points;
};

// What a plot panel shows: its title, the quantity on its value axis and the unit of it, a dashed level (a
// mean) when it is finite, a note under it, and `empty` in its middle when no series has a finite point.
struct PanelText {
  std::string title, quantity, unit;
  double level = NAN;
  std::string note, empty;
};

// A panel of lines over the rotor angle. Above the frame the title, and on a line of its own the value
// axis's title on the left and the legend on the right; under it the angle axis with its title and the note.
void plotPanel(Svg& svg, double x0, double y0, double w, double h, const PanelText& text,
               const std::vector<Series>& series) {
  svg.text(x0 + w / 2, y0 - 34, text.title, "text-anchor=\"middle\" " + fontSize(kTitleFont));
  svg.frame(x0, y0, w, h);
  double a0 = INFINITY, a1 = -INFINITY, lo = INFINITY, hi = -INFINITY;
  for (const Series& s : series)
    for (const auto& [a, v] : s.points)
      if (std::isfinite(a) && std::isfinite(v)) {
        a0 = std::min(a0, a), a1 = std::max(a1, a);
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
  if (!(lo <= hi)) {
    svg.text(x0 + w / 2, y0 + h / 2, text.empty, "text-anchor=\"middle\" " + fontSize(14));
    return;
  }
  const double level = text.level;
  if (std::isfinite(level)) lo = std::min(lo, level), hi = std::max(hi, level);
  const TickAxis values = roundTicks(lo, hi);
  lo = values.lo;
  hi = values.hi > values.lo ? values.hi : values.lo + 1;
  if (!(a1 > a0)) a1 = a0 + 1;
  const auto px = [&](double a) { return x0 + (a - a0) / (a1 - a0) * w; };
  const auto py = [&](double v) { return y0 + h - (v - lo) / (hi - lo) * h; };

  const TickAxis angles = angleAxis(a0, a1);
  angleAxisUnder(svg, y0, h, angles, px);
  const double titleEnd =
      valueAxis(svg, x0, y0, w, values, axisTitle(text.quantity, text.unit, values.exponent), py);
  const std::string angleTitle = axisTitle("rotor angle", "deg", angles.exponent);
  svg.text(x0 + w / 2, y0 + h + 38, angleTitle, "text-anchor=\"middle\" " + fontSize(kAxisFont));
  if (!text.note.empty()) {
    // At the right end of the angle title's line, or under it when the two would meet.
    const bool beside =
        x0 + w - textWidth(text.note, kTickFont) > x0 + w / 2 + textWidth(angleTitle, kAxisFont) / 2 + 16;
    svg.text(x0 + w, y0 + h + (beside ? 38 : 54), text.note,
             "text-anchor=\"end\" " + fontSize(kTickFont) + " fill=\"#555\"");
  }

  std::vector<LegendEntry> legend;
  for (const Series& s : series) {
    legend.push_back({s.name, s.colour});
    std::vector<std::pair<double, double>> line;
    for (std::size_t i : thinned(s.points.size())) {
      const auto [a, v] = s.points[i];
      if (std::isfinite(a) && std::isfinite(v)) line.push_back({px(a), py(v)});
    }
    svg.polyline(line, std::string("stroke=\"") + s.colour + "\" stroke-width=\"1.6\"", false);
  }
  const double legendX = x0 + w - legendWidth(legend);
  if (legendX > titleEnd + 24) {
    legendRow(svg, legendX, y0 - 10, legend);
  } else {
    // A narrow panel: the legend in the frame's corner, one entry a line, on white.
    double widest = 0;
    for (const LegendEntry& e : legend) widest = std::max(widest, 24 + textWidth(e.name, kTickFont));
    svg.raw("<rect x=\"" + num(x0 + w - widest - 12) + "\" y=\"" + num(y0 + 4) + "\" width=\"" +
            num(widest + 8) + "\" height=\"" + num(16.0 * static_cast<double>(legend.size()) + 6) +
            "\" fill=\"white\" fill-opacity=\"0.85\"/>\n");
    for (std::size_t n = 0; n < legend.size(); ++n)
      legendRow(svg, x0 + w - widest - 8, y0 + 18 + 16 * static_cast<double>(n), {legend[n]});
  }
  if (std::isfinite(level)) {
    svg.line(x0, py(level), x0 + w, py(level), "stroke=\"#000\" stroke-dasharray=\"6 4\"");
    svg.text(x0 + 6, py(level) - 5, "mean " + quantity(level) + " " + text.unit,
             fontSize(kTickFont) + " " + kHalo);
  }
}

void writeSvg(const std::filesystem::path& path, double width, double height, Svg& body) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
      << num(width) << "\" height=\"" << num(height) << "\" viewBox=\"0 0 " << num(width) << " "
      << num(height)
      << "\" font-family=\"sans-serif\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << body.str() << "</svg>\n";
  out.close();
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

// One panel of writePanelPicture: the frame, both axes with their titles, the lines and a legend under it.
void xyPanel(Svg& svg, double x0, double y0, double w, double h, const PlotPanel& panel) {
  svg.text(x0 + w / 2, y0 - 40, panel.title, "text-anchor=\"middle\" " + fontSize(kTitleFont));
  svg.frame(x0, y0, w, h);
  double xLo = INFINITY, xHi = -INFINITY, yLo = INFINITY, yHi = -INFINITY;
  for (const PlotLine& line : panel.lines)
    for (const auto& [x, y] : line.points)
      if (std::isfinite(x) && std::isfinite(y)) {
        xLo = std::min(xLo, x), xHi = std::max(xHi, x);
        yLo = std::min(yLo, y), yHi = std::max(yHi, y);
      }
  if (!(xLo <= xHi)) {
    svg.text(x0 + w / 2, y0 + h / 2, "nothing to draw", "text-anchor=\"middle\" " + fontSize(14));
    return;
  }
  const TickAxis xs = panel.angleAxis ? angleAxis(xLo, xHi) : roundTicks(xLo, xHi);
  const TickAxis ys = roundTicks(yLo, yHi);
  const double a0 = xs.lo, a1 = xs.hi > xs.lo ? xs.hi : xs.lo + 1;
  const double b0 = ys.lo, b1 = ys.hi > ys.lo ? ys.hi : ys.lo + 1;
  const auto px = [&](double x) { return x0 + (x - a0) / (a1 - a0) * w; };
  const auto py = [&](double y) { return y0 + h - (y - b0) / (b1 - b0) * h; };
  angleAxisUnder(svg, y0, h, xs, px);
  valueAxis(svg, x0, y0, w, ys, axisTitle(panel.yQuantity, panel.yUnit, ys.exponent), py);
  svg.text(x0 + w / 2, y0 + h + 38, axisTitle(panel.xQuantity, panel.xUnit, xs.exponent),
           "text-anchor=\"middle\" " + fontSize(kAxisFont));

  std::vector<LegendEntry> legend;
  for (const PlotLine& line : panel.lines) {
    legend.push_back({line.name, line.colour.c_str()});
    std::vector<std::pair<double, double>> points;
    for (std::size_t i : thinned(line.points.size())) {
      const auto [x, y] = line.points[i];
      if (std::isfinite(x) && std::isfinite(y)) points.push_back({px(x), py(y)});
    }
    svg.polyline(points,
                 "stroke=\"" + line.colour + "\" stroke-width=\"1.8\"" +
                     (line.dashed ? " stroke-dasharray=\"6 4\"" : ""),
                 false);
  }
  legendRow(svg, x0 + (w - legendWidth(legend)) / 2, y0 + h + 62, legend);
  if (!panel.note.empty())
    svg.text(x0 + w / 2, y0 + h + 84, panel.note,
             "text-anchor=\"middle\" " + fontSize(11) + " fill=\"#555\"");
}

}  // namespace

void writePanelPicture(const std::filesystem::path& path, const std::vector<PlotPanel>& panels) {
  constexpr double kPanelWidth = 470, kPanelHeight = 400, kLeft = 100, kGap = 120, kTop = 80;
  Svg svg;
  double x = kLeft;
  for (const PlotPanel& panel : panels) {
    xyPanel(svg, x, kTop, kPanelWidth, kPanelHeight, panel);
    x += kPanelWidth + kGap;
  }
  const double width = std::max(kLeft + kPanelWidth + 40, x - kGap + 40);
  writeSvg(path, width, kTop + kPanelHeight + 110, svg);
}

std::vector<double> angleTicks(double first, double last) {
  std::vector<double> ticks;
  const double span = last - first;
  if (!std::isfinite(first) || !std::isfinite(span) || !(span > 0)) return ticks;
  const double tick = tickSpacing(span);
  if (!std::isfinite(tick) || !(tick > 0)) return ticks;
  // Counted in whole ticks: adding a spacing below the resolution of the angles would not move on.
  const double start = std::ceil(first / tick);
  const double count = std::floor((last - start * tick) / tick + 1e-6) + 1;
  if (!(count >= 1) || count > static_cast<double>(kMostAngleTicks)) return ticks;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    // Rounding may put the end ticks a hair outside the range.
    const double a = std::clamp((start + i) * tick, first, last);
    if (ticks.empty() || a > ticks.back()) ticks.push_back(a);
  }
  return ticks;
}

TickAxis roundTicks(double least, double most, int target) {
  TickAxis axis{least, most, 0.0, {}, 0};
  if (!std::isfinite(least) || !std::isfinite(most) || least > most) return axis;
  double lo = least, hi = most;
  if (lo == hi) {
    // A flat line: a band round it, from 0 when it is at 0, so that it does not lie on a frame's middle.
    if (lo == 0)
      hi = 1;
    else
      lo -= 0.05 * std::abs(lo), hi += 0.05 * std::abs(hi);
  }
  const double span = hi - lo;
  if (!std::isfinite(span) || !(span > 0)) return axis;
  const double rough = span / std::max(1, target);
  int power = static_cast<int>(std::floor(std::log10(rough)));
  const auto tenTo = [](int n) { return n >= 0 ? std::pow(10.0, n) : 1.0 / std::pow(10.0, -n); };
  double step = 0;
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * tenTo(power) >= rough * (1 - 1e-12)) {
      step = m * tenTo(power);
      break;
    }
  if (!std::isfinite(step) || !(step > 0)) return axis;
  // Whole steps, counted as such: a step below the resolution of the values would not move on. The small
  // allowance keeps a limit that is a whole step from gaining another to a rounding error.
  const double first = std::floor(lo / step + 1e-9), last = std::ceil(hi / step - 1e-9);
  const double count = last - first + 1;
  if (!std::isfinite(count) || count < 2 || count > 2.0 * target + 3) return axis;
  std::vector<double> ticks;
  for (int i = 0; i < static_cast<int>(count); ++i) {
    const double v = (first + i) * step;
    if (!ticks.empty() && !(v > ticks.back())) return axis;
    ticks.push_back(v == 0 ? 0.0 : v);  // no -0
  }
  axis.lo = std::min(ticks.front(), lo);
  axis.hi = std::max(ticks.back(), hi);
  axis.step = step;
  axis.ticks = std::move(ticks);
  axis.exponent = exponentFor(std::max(std::abs(axis.lo), std::abs(axis.hi)));
  return axis;
}

std::string tickLabel(double value, const TickAxis& axis) {
  const double scale = std::pow(10.0, axis.exponent);
  const double step = axis.step / scale;
  const int decimals = step > 0 && std::isfinite(step)
                           ? std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 17)
                           : 3;
  return plainNumber(value / scale, decimals, std::max(std::abs(axis.lo), std::abs(axis.hi)) / scale >= 1e4);
}

void writePicture(const std::filesystem::path& path, const Profile& profile,
                  const std::array<VaneTip, machine::kVaneCount>& tips, const std::vector<RunSample>& samples,
                  const RunRanges& ranges, std::optional<double> rotorRadius, const PictureUnits& units) {
  Svg svg;
  contourPanel(svg, profile, tips, samples, rotorRadius, units);
  offsetPanel(svg, tips, samples, ranges, units);
  writeSvg(path, kWidth, kHeight, svg);
}

void writeChamberPicture(const std::filesystem::path& path, const Revolution& revolution,
                         const std::vector<TorqueSample>& torque, const PictureUnits& units) {
  constexpr double kChamberWidth = 1180, kChamberHeight = 920, x0 = 110, w = 1020, h = 190;
  Svg svg;

  std::vector<Series> volumes;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    Series s{"chamber " + std::to_string(k), kVaneColours[k], {}};
    for (const MachineState& m : revolution.samples)
      s.points.push_back({machine::degrees(m.angle), m.chambers[k].volume * units.volumeFactor});
    volumes.push_back(std::move(s));
  }
  plotPanel(svg, x0, 70, w, h,
            {"Chamber volumes over one revolution", "chamber volume", units.volume, NAN,
             "displacement per revolution " + quantity(revolution.displacement * units.volumeFactor) + " " +
                 units.volume,
             "no chambers"},
            volumes);

  Series flow{"delivery", "#1f77b4", {}};
  for (const MachineState& m : revolution.samples)
    flow.points.push_back({machine::degrees(m.angle), m.deliveryFlow * units.flowFactor});
  plotPanel(svg, x0, 370, w, h,
            {"Delivery flow over one revolution", "delivery flow", units.flow,
             revolution.meanFlow * units.flowFactor,
             "ripple (max \u2212 min) / mean " + quantity(100 * revolution.ripple()) + " %", "no flow"},
            {flow});

  Series rotor{"rotor", "#d62728", {}};
  double sum = 0;
  for (const TorqueSample& t : torque) {
    rotor.points.push_back({machine::degrees(t.angle), t.torque * units.torqueFactor});
    sum += t.torque * units.torqueFactor;
  }
  const double mean = torque.empty() ? NAN : sum / static_cast<double>(torque.size());
  std::string steps;
  if (!torque.empty())
    steps = "steps " + std::to_string(torque.front().step) + " to " + std::to_string(torque.back().step) +
            ", mean of the samples drawn";
  plotPanel(svg, x0, 670, w, h,
            {"Rotor torque over the run", "torque the field puts on the rotor, about +z", units.torque, mean,
             steps, "no torque recorded"},
            {rotor});
  writeSvg(path, kChamberWidth, kChamberHeight, svg);
}

const char* vaneColour(int vane) {
  return kVaneColours[vane];
}
