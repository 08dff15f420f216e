// A run of the host as the fuzzer's bytes decide it: any sequence of entry-point calls, in any order, with
// any meshes, boundaries, loads, vertex lists, times and profile files, NaN and infinities included, and
// any edits of the containers the library exports between the calls. The calls keep the host's side of the
// contract that the library cannot check (arrays as long as the calls say, strings terminated); everything
// else is the fuzzer's choice. A defined stop ends the run.
//
// Input: a sequence of operations, each an opcode byte followed by its arguments.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Harness.h"
#include "fsi_user_defined_functions.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "vanes/vanes.h"

namespace {

constexpr std::size_t kMaxOperations = 48;
constexpr const char* kCanonicalProfile =
    "theta,r\n0,2.05\n1.5707963267948966,1.95\n3.141592653589793,2.05\n4.71238898038469,1.95\n"
    "6.283185307179586,2.05\n";

// The case folder: the profile at its root, the run folder two levels below, where the library looks for
// "../../case_profile.csv". An input runs in the run folder; between inputs the fuzzer's own working
// directory is back, for its relative paths.
struct CaseFolder {
  std::filesystem::path profile;
  std::filesystem::path run;
  bool canonical = false;

  CaseFolder() {
    run = fuzz::scratch() / "run" / "rank-0";
    std::filesystem::create_directories(run);
    profile = fuzz::scratch() / "case_profile.csv";
  }
  // Every input starts with the same profile file; an input that changes it marks it.
  void restore() {
    if (canonical) return;
    fuzz::writeFile(profile, kCanonicalProfile);
    canonical = true;
  }
};

CaseFolder& caseFolder() {
  static CaseFolder folder;
  return folder;
}

// The host's 8-byte vertex identifiers: mostly small, so that calls meet each other's vertices.
unsigned long vertexID(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  if (pick < 224) return pick % 48;
  if (pick < 240) return (std::uint64_t{pick} << 32) | (pick % 48);  // upper half set, same key
  return in.raw<unsigned long>();
}

int boundaryKey(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  return pick < 250 ? pick % 4 : in.raw<int>();
}

// A name: a few common ones, or up to 12 arbitrary non-zero bytes.
std::string name(fuzz::Input& in) {
  static const char* common[] = {"p", "wall_shear", "", "vane1"};
  const std::uint8_t pick = in.byte();
  if (pick < 240) return common[pick % 4];
  std::string s = in.text(pick % 13);
  for (char& c : s)
    if (c == 0) c = '_';
  return s;
}

// The vertex IDs of a boundary as the host passes them: its vertex set in some order, or anything.
std::vector<unsigned long> boundaryVertices(fuzz::Input& in, int boundary, std::size_t n) {
  std::vector<unsigned long> ids;
  const auto record = boundaryInfo.find(boundary);
  const std::uint8_t mode = in.byte();
  if (record != boundaryInfo.end() && mode < 192) {
    ids.assign(record->second.vertexSet.begin(), record->second.vertexSet.end());
    for (unsigned long& id : ids) id = static_cast<unsigned int>(id);  // the host's unsigned form
    if (mode & 1) std::reverse(ids.begin(), ids.end());
    if (mode & 2 && !ids.empty()) ids.back() = ids.front();  // a repeated ID
  }
  ids.resize(n);
  if (mode >= 192)
    for (unsigned long& id : ids) id = vertexID(in);
  return ids;
}

void initialize(fuzz::Input& in) {
  const int rank = static_cast<int>(in.byte() % 3);
  std::string buffers[2];
  for (std::string& b : buffers) {
    const std::uint8_t pick = in.byte();
    b = pick < 128 ? std::string(40, '\0') : in.text(pick % 96);
  }
  std::vector<char> project(buffers[0].begin(), buffers[0].end()), fsi(buffers[1].begin(), buffers[1].end());
  int status = 1;
  zarno_udf_fsi_initialize(rank, project.data(), project.size(), fsi.data(), fsi.size(), status);
  if (status != 0) fuzz::violated("initialize: status is not 0");
}

void surfaceMesh(fuzz::Input& in) {
  const std::size_t n = in.byte() % 40;
  const std::size_t t = in.byte() % 64;
  std::vector<unsigned long> ids(n);
  std::vector<double> x(n), y(n), z(n);
  for (std::size_t i = 0; i < n; ++i) {
    ids[i] = vertexID(in);
    const std::uint8_t shape = in.byte();
    if (shape < 200) {
      // On a ring about the axis, at one of 64 angles (sector edges included).
      const double angle = (shape % 64) * (machine::kFullTurn / 64);
      const double radius = 1.2 + (shape >> 6) * 0.3;
      x[i] = radius * std::cos(angle);
      y[i] = radius * std::sin(angle);
      z[i] = (shape % 3) * 0.1;
    } else {
      x[i] = in.number();
      y[i] = in.number();
      z[i] = in.number();
    }
  }
  std::vector<int> connectivity(3 * t);
  for (int& corner : connectivity) {
    const std::uint8_t pick = in.byte();
    corner = pick < 240 ? static_cast<int>(pick % (n + 2)) : in.raw<int>();
  }
  zarno_udf_fsi_initialize_surface_mesh(n, ids.data(), x.data(), y.data(), z.data(), t, connectivity.data());
}

void boundary(fuzz::Input& in) {
  const int id = boundaryKey(in);
  const std::uint8_t pick = in.byte();
  std::string text = name(in);
  const std::size_t facets = triangles.size();
  unsigned long first = pick < 240 ? in.byte() % (facets + 2) : in.raw<unsigned long>();
  unsigned long count = pick < 240 ? in.byte() % (facets + 2) : in.raw<unsigned long>();
  int status = 1;
  zarno_udf_fsi_initialize_boundary(id, pick % 16 == 15 ? nullptr : text.data(), first, count, status);
  if (status != 0) fuzz::violated("initialize_boundary: status is not 0");
}

std::size_t vertexCount(int boundary) {
  const auto record = boundaryInfo.find(boundary);
  return record == boundaryInfo.end() ? 0 : record->second.vertexSet.size();
}

void setLoad(fuzz::Input& in) {
  const int id = boundaryKey(in);
  std::string field = name(in);
  const std::size_t n = vertexCount(id);
  std::vector<unsigned long> ids = boundaryVertices(in, id, n);
  std::vector<double> values(n);
  for (double& v : values) v = in.number();
  const bool nullName = in.byte() % 16 == 15;
  const unsigned long count = in.raw<unsigned long>();  // not read by the library
  int status = 1;
  zarno_udf_fsi_set_load(id, nullName ? nullptr : field.data(), count, ids.data(), values.data(), status);
  if (status != 0) fuzz::violated("set_load: status is not 0");
}

void updatedVertices(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  const unsigned long id = pick < 250 ? pick % 4 : in.raw<unsigned long>();
  const double time = in.number();
  const std::size_t n = vertexCount(vertexKey(id));
  std::vector<unsigned long> ids = boundaryVertices(in, vertexKey(id), n);
  std::vector<double> x(n, -7.0), y(n, -7.0), z(n, -7.0);
  int status1 = 1, status2 = 1;
  zarno_udf_fsi_get_updated_vertices(id, time, ids.data(), x.data(), y.data(), z.data(), nullptr, nullptr,
                                     nullptr, status1, status2);
  if (status1 != 0 || status2 != 0) fuzz::violated("get_updated_vertices: a status is not 0");
}

void smallEntries(fuzz::Input& in) {
  int status = 1, value = 1;
  unsigned long size = 123;
  char buffer[4] = {1, 2, 3, 4};
  switch (in.byte() % 5) {
    case 0:
      zarno_udf_fsi_version(value);
      if (value != 0) fuzz::violated("version is not 0");
      return;
    case 1:
      zarno_udf_fsi_get_state_size(size, status);
      if (size != 123) fuzz::violated("get_state_size wrote the size");
      break;
    case 2:
      zarno_udf_fsi_save_state(buffer, status);
      break;
    case 3:
      zarno_udf_fsi_restore_state(buffer, sizeof buffer, status);
      break;
    default:
      zarno_udf_fsi_finalize(status);
      break;
  }
  if (status != 0) fuzz::violated("a state entry's status is not 0");
  if (buffer[0] != 1 || buffer[3] != 4) fuzz::violated("a state entry touched the buffer");
}

// The host reads and writes the containers the library exports, between calls, as it likes: whatever it
// does, no later call may read or write freed or foreign memory; it gets a result or a defined stop.
void hostEdit(fuzz::Input& in) {
  const std::uint8_t what = in.byte();
  const int key = vertexKey(vertexID(in));
  const int small = static_cast<int>(in.byte() % 48) - 2;
  switch (what % 16) {
    case 0:
      boundaryFieldValues.clear();
      break;
    case 1:
      boundaryFieldValues.erase(name(in));
      break;
    case 2:
      boundaryFieldValues[name(in)].erase(key);
      break;
    case 3:
      boundaryFieldValues[name(in)][key] = in.number();
      break;
    case 4:
      if (what & 16)
        vaneIndex.erase(key);
      else
        vaneIndex[key] = small % 9 - 1;  // a vane, or a number no vane has
      break;
    case 5:
      if (what & 16)
        idToIndex.erase(key);
      else
        idToIndex[key] = what & 32 ? in.raw<int>() : small;
      break;
    case 6:
      if (what & 16)
        indexToID.erase(small);
      else
        indexToID[small] = key;
      break;
    case 7:
      if (what & 16 && !triangles.empty())
        triangles.pop_back();
      else
        triangles.push_back({small, static_cast<int>(in.byte() % 48), static_cast<int>(in.byte() % 48)});
      break;
    case 8:
      if (!triangles.empty()) {
        std::vector<int>& facet = triangles[in.byte() % triangles.size()];
        if (what & 16)
          facet.resize(in.byte() % 5, small);
        else if (!facet.empty())
          facet[in.byte() % facet.size()] = what & 32 ? in.raw<int>() : small;
      }
      break;
    case 9: {
      std::vector<double>* coordinates[] = {&sx, &sy, &sz, &mx, &my, &mz};
      std::vector<double>& c = *coordinates[in.byte() % 6];
      if (what & 16)
        c.resize(in.byte() % 48);
      else if (!c.empty())
        c[in.byte() % c.size()] = in.number();
      break;
    }
    case 10: {
      BoundaryInfo& record = boundaryInfo[boundaryKey(in)];
      const std::uint8_t field = in.byte();
      if (field % 4 == 0) record.firstFacet = what & 32 ? in.raw<int>() : small;
      if (field % 4 == 1) record.facetCount = what & 32 ? in.raw<int>() : small;
      if (field % 4 == 2) record.vertexSet.insert(key);
      if (field % 4 == 3) record.vertexSet.erase(key);
      break;
    }
    case 11:
      boundaryInfo.erase(boundaryKey(in));
      break;
    case 12: {
      std::vector<double>& column = what & 16 ? offsetTable.xValues : offsetTable.yValues;
      if (what & 32)
        column.resize(in.byte() % 8, in.number());
      else if (!column.empty())
        column[in.byte() % column.size()] = in.number();
      break;
    }
    case 13:
      offsetTable.rangeMode = in.byte() % 4;
      break;
    case 14:
      errFunc = Func{in.number(), in.number(), in.number(), nullptr};
      break;
    default:
      mpiRank = small % 3;
      break;
  }
}

void profile(fuzz::Input& in, CaseFolder& folder) {
  folder.canonical = false;
  const std::uint8_t pick = in.byte();
  if (pick < 32) {
    std::error_code ignored;
    std::filesystem::remove(folder.profile, ignored);
  } else {
    fuzz::writeFile(folder.profile, in.text(pick));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CaseFolder& folder = caseFolder();
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.run);
  fuzz::resetLibrary();
  folder.restore();
  fuzz::Input in(data, size);
  fuzz::untilStop([&] {
    for (std::size_t op = 0; op < kMaxOperations && !in.empty(); ++op) {
      switch (in.byte() % 9) {
        case 0:
          initialize(in);
          break;
        case 1:
        case 2:
          surfaceMesh(in);
          break;
        case 3:
          boundary(in);
          break;
        case 4:
          setLoad(in);
          break;
        case 5:
          updatedVertices(in);
          break;
        case 6:
          smallEntries(in);
          break;
        case 7:
          hostEdit(in);
          break;
        default:
          if (in.byte() % 4 == 0)
            profile(in, folder);
          else
            debug = !debug;
          break;
      }
    }
  });
  debug = false;
  std::filesystem::current_path(previous);
  return 0;
}
