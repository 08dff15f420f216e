// The plug-in's calling sequence as every host makes it: each entry point called with its statuses preset to
// kUnwritten and checked after, so that a plug-in that reports a failure, or writes no status at all, stops
// the host with the entry point's name instead of being driven on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <glm/glm.hpp>
#include <span>
#include <string>
#include <vector>

#include "driver/Partition.h"
#include "driver/PluginLibrary.h"

// The arrays get_updated_vertices takes for one boundary: x, y and z, one entry per vertex in the order of
// the boundary's IDs, which the plug-in writes its positions into, and the three further ones it does not
// use. Kept by the host from call to call, they only grow: reserved for the largest boundary, a step
// allocates nothing, and the host's figures of what the plug-in holds stay the plug-in's.
class VertexArrays {
 public:
  // Room for n vertices without allocating again.
  void reserve(std::size_t n);
  // n vertices; what the arrays held stays.
  void resize(std::size_t n);
  // n vertices, each at where(i), as a solver passes its current mesh.
  template <class Where>
  void fill(std::size_t n, const Where& where) {
    resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const glm::dvec3 p = where(i);
      x_[i] = p.x;
      y_[i] = p.y;
      z_[i] = p.z;
    }
  }

  std::size_t size() const { return size_; }
  glm::dvec3 operator[](std::size_t i) const { return {x_[i], y_[i], z_[i]}; }

 private:
  friend class PluginDriver;
  std::size_t size_ = 0;
  std::vector<double> x_, y_, z_, unused_;
};

// Every call throws std::runtime_error naming the entry point and the status, as requireSuccess does, when
// the plug-in leaves a status unwritten or other than 0.
class PluginDriver {
 public:
  // Opens the library; throws as Plugin does.
  explicit PluginDriver(const std::filesystem::path& library);

  const Plugin& plugin() const { return plugin_; }

  // The version, asked first as a solver does (its value is not the host's business), then the two
  // configuration buffers, which the plug-in reads during the call.
  void configure(int rank, std::span<char> project, std::span<char> fsi);
  // The surface: the plug-in copies the arrays, and reads the case's profile from "../../case_profile.csv"
  // during this call. The entry point writes no status.
  void registerMesh(std::span<const unsigned long> ids, std::span<const double> x, std::span<const double> y,
                    std::span<const double> z, std::span<const int> connectivity);
  void registerMesh(const RankMesh& part);
  void registerBoundary(int id, const std::string& name, unsigned long firstFacet, unsigned long facetCount);
  // The plug-in's positions at the time of the boundary's vertices, in the order of ids: positions is resized
  // to them, and whatever it held is written over.
  void update(int boundaryId, double time, std::span<const unsigned long> ids, VertexArrays& positions);
  void setLoad(int boundaryId, const std::string& field, std::span<const unsigned long> ids,
               std::span<const double> values);
  // The state entries, through a buffer of the size the plug-in asks for and straight back, as a solver
  // saves and restores; then finalize.
  void finish();
  // Finalize alone, for a host that keeps no state to save.
  void finalize();

 private:
  Plugin plugin_;
};
