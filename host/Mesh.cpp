#include "Mesh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string w; in >> w;) result.push_back(w);
  return result;
}

bool parseNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// The text after the keyword that opens the line, as writeSTL puts a solid's name there.
std::string restAfter(const std::string& line, const std::string& keyword) {
  std::size_t at = line.find(keyword) + keyword.size();
  std::string rest = line.substr(at);
  const auto first = rest.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  rest = rest.substr(first);
  return rest.substr(0, rest.find_last_not_of(" \t\r") + 1);
}

class StlReader {
 public:
  StlReader(std::istream& in, std::string fileName) : in_(in), fileName_(std::move(fileName)) {}

  SurfaceMesh read() {
    while (nextLine()) {
      if (tokens_.empty()) continue;
      if (tokens_[0] != "solid") fail("expected \"solid\", found \"" + tokens_[0] + "\"");
      readSolid(restAfter(text_, "solid"));
    }
    if (mesh_.boundaries.empty()) fail("no solid in the file");
    return std::move(mesh_);
  }

 private:
  bool nextLine() {
    if (!std::getline(in_, text_)) return false;
    ++line_;
    tokens_ = words(text_);
    return true;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(fileName_ + ":" + std::to_string(line_) + ": " + what);
  }

  void expect(std::initializer_list<const char*> keywords) {
    do {
      if (!nextLine()) fail("unexpected end of file");
    } while (tokens_.empty());
    std::size_t k = 0;
    for (const char* keyword : keywords) {
      if (k >= tokens_.size() || tokens_[k] != keyword) fail(std::string("expected \"") + keyword + "\"");
      ++k;
    }
  }

  void readSolid(const std::string& name) {
    Boundary boundary;
    boundary.id = static_cast<int>(mesh_.boundaries.size()) + 1;
    boundary.name = name;
    boundary.firstFacet = mesh_.facets.size();
    for (;;) {
      do {
        if (!nextLine()) fail("solid \"" + name + "\" has no \"endsolid\"");
      } while (tokens_.empty());
      if (tokens_[0] == "endsolid") break;
      if (tokens_[0] != "facet") fail("expected \"facet\" or \"endsolid\", found \"" + tokens_[0] + "\"");
      readFacet(name);
    }
    boundary.facetCount = mesh_.facets.size() - boundary.firstFacet;
    mesh_.boundaries.push_back(boundary);
  }

  void readFacet(const std::string& solid) {
    const std::size_t facetLine = line_;
    expect({"outer", "loop"});
    std::vector<std::size_t> corners;
    std::size_t unusable = 0;
    for (;;) {
      do {
        if (!nextLine()) fail("unexpected end of file inside a facet");
      } while (tokens_.empty());
      if (tokens_[0] == "endloop") break;
      if (tokens_[0] != "vertex") fail("expected \"vertex\" or \"endloop\", found \"" + tokens_[0] + "\"");
      glm::dvec3 p;
      if (tokens_.size() == 4 && parseNumber(tokens_[1], p.x) && parseNumber(tokens_[2], p.y) &&
          parseNumber(tokens_[3], p.z))
        corners.push_back(weld(p));
      else
        ++unusable;
    }
    expect({"endfacet"});
    if (corners.size() == 3 && unusable == 0)
      mesh_.facets.push_back({corners[0], corners[1], corners[2]});
    else
      mesh_.brokenFacets.push_back({solid, facetLine, corners.size()});
  }

  std::size_t weld(const glm::dvec3& p) {
    const auto [at, added] = positions_.try_emplace({p.x, p.y, p.z}, mesh_.points.size());
    if (added) {
      mesh_.points.push_back(p);
      mesh_.ids.push_back(kFirstVertexID + at->second);
    }
    return at->second;
  }

  std::istream& in_;
  std::string fileName_;
  std::string text_;
  std::vector<std::string> tokens_;
  std::size_t line_ = 0;
  SurfaceMesh mesh_;
  std::map<std::array<double, 3>, std::size_t> positions_;
};

}  // namespace

std::vector<std::size_t> SurfaceMesh::boundaryVertices(const Boundary& boundary) const {
  std::vector<std::size_t> result;
  result.reserve(3 * boundary.facetCount);
  for (std::size_t f = boundary.firstFacet; f < boundary.firstFacet + boundary.facetCount; ++f)
    result.insert(result.end(), facets[f].begin(), facets[f].end());
  // Positions ascend with the IDs, so sorting positions sorts by ID.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

SurfaceMesh readStl(std::istream& in, const std::string& fileName) {
  return StlReader(in, fileName).read();
}

SurfaceMesh readStl(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  return readStl(in, path.string());
}

void writeStlSolid(std::ostream& out, const std::string& name, const std::vector<glm::dvec3>& points,
                   const std::vector<std::array<std::size_t, 3>>& facets) {
  char number[32];
  const auto put = [&](double v) {
    std::snprintf(number, sizeof number, "%.17g", v);
    out << ' ' << number;
  };
  out << "solid " << name << '\n';
  for (const auto& facet : facets) {
    out << "facet normal 0 0 0\n  outer loop\n";
    for (std::size_t c : facet) {
      out << "    vertex";
      put(points[c].x);
      put(points[c].y);
      put(points[c].z);
      out << '\n';
    }
    out << "  endloop\nendfacet\n";
  }
  out << "endsolid " << name << '\n';
}
