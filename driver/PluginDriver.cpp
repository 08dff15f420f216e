/*
 * Passes a host's spans and strings to the plug-in's entry points as raw pointers and counts, and
 * turns a bad status into an exception. Configuration, the surface and its boundaries go in before
 * updates and loads, since a boundary is given as a range of the registered facets. VertexArrays
 * owns the storage that update lends to the plug-in, and finish or finalize ends the sequence.
 */
#include "driver/PluginDriver.h"

namespace {

// The plug-in only reads the arrays it is handed; its parameters are not const.
template <typename T>
T* readOnly(std::span<const T> a) {
  return const_cast<T*>(a.data());
}

}  // namespace

void VertexArrays::reserve(std::size_t n) {
  // Exactly as large as asked: growing by doubling would leave a large mesh's host holding twice its room.
  const auto grow = [](std::vector<double>& a, std::size_t size) {
    // Arrays never shrink, so a small boundary after a large one reuses the room, and entries past
    // size_ are leftovers.
    if (a.size() >= size) return;
    a.reserve(size);
    a.resize(size, 0.0);
  };
  for (auto* a : {&x_, &y_, &z_}) grow(*a, n);
  // The three unused arrays lie end to end in one block: for n = 4 it has 13 elements and update
  // passes offsets 0, 4 and 8. The extra element keeps the block from being empty when n is 0.
  grow(unused_, 3 * n + 1);
}

void VertexArrays::resize(std::size_t n) {
  reserve(n);
  size_ = n;
}

PluginDriver::PluginDriver(const std::filesystem::path& library) : plugin_(library) {}

void PluginDriver::configure(int rank, std::span<char> project, std::span<char> fsi) {
  int version = kUnwritten;
  plugin_.zarno_udf_fsi_version(version);
  int status = kUnwritten;
  plugin_.zarno_udf_fsi_initialize(rank, project.data(), project.size(), fsi.data(), fsi.size(), status);
  requireSuccess(status, "zarno_udf_fsi_initialize");
}

void PluginDriver::registerMesh(std::span<const unsigned long> ids, std::span<const double> x,
                                std::span<const double> y, std::span<const double> z,
                                std::span<const int> connectivity) {
  // Only the length of ids is passed, so x, y and z must be as long. The second count is facets,
  // not indices: 12 indices make 4.
  plugin_.zarno_udf_fsi_initialize_surface_mesh(ids.size(), readOnly(ids), readOnly(x), readOnly(y),
                                                readOnly(z), connectivity.size() / 3, readOnly(connectivity));
}

void PluginDriver::registerMesh(const RankMesh& part) {
  registerMesh(part.ids, part.x, part.y, part.z, part.connectivity);
}

void PluginDriver::registerBoundary(int id, const std::string& name, unsigned long firstFacet,
                                    unsigned long facetCount) {
  std::string copy = name;  // the plug-in's parameter is not const
  int status = kUnwritten;
  plugin_.zarno_udf_fsi_initialize_boundary(id, copy.data(), firstFacet, facetCount, status);
  requireSuccess(status, "zarno_udf_fsi_initialize_boundary");
}

void PluginDriver::update(int boundaryId, double time, std::span<const unsigned long> ids,
                          VertexArrays& positions) {
  const std::size_t n = ids.size();
  // Must come before the pointers are taken, as growing moves the arrays.
  positions.resize(n);
  double* unused = positions.unused_.data();
  int status1 = kUnwritten, status2 = kUnwritten;
  plugin_.zarno_udf_fsi_get_updated_vertices(static_cast<unsigned long>(boundaryId), time, readOnly(ids),
                                             positions.x_.data(), positions.y_.data(), positions.z_.data(),
                                             unused, unused + n, unused + 2 * n, status1, status2);
  requireSuccess(status1, "zarno_udf_fsi_get_updated_vertices");
  requireSuccess(status2, "zarno_udf_fsi_get_updated_vertices");
}

void PluginDriver::setLoad(int boundaryId, const std::string& field, std::span<const unsigned long> ids,
                           std::span<const double> values) {
  std::string name = field;  // the plug-in's parameter is not const
  int status = kUnwritten;
  // The count comes from values alone, so ids must hold at least as many entries, in the same
  // order.
  plugin_.zarno_udf_fsi_set_load(boundaryId, name.data(), values.size(), readOnly(ids), readOnly(values),
                                 status);
  requireSuccess(status, "zarno_udf_fsi_set_load");
}

void PluginDriver::finish() {
  unsigned long size = 0;
  int status = kUnwritten;
  plugin_.zarno_udf_fsi_get_state_size(size, status);
  requireSuccess(status, "zarno_udf_fsi_get_state_size");
  // The spare byte keeps the buffer non-empty for a state of size 0; restore is still given the
  // size without it.
  std::vector<char> state(size + 1, 0);
  // Preset again before each call, or the 0 of the previous one would hide a status left
  // unwritten.
  status = kUnwritten;
  plugin_.zarno_udf_fsi_save_state(state.data(), status);
  requireSuccess(status, "zarno_udf_fsi_save_state");
  status = kUnwritten;
  plugin_.zarno_udf_fsi_restore_state(state.data(), size, status);
  requireSuccess(status, "zarno_udf_fsi_restore_state");
  finalize();
}

void PluginDriver::finalize() {
  int status = kUnwritten;
  plugin_.zarno_udf_fsi_finalize(status);
  requireSuccess(status, "zarno_udf_fsi_finalize");
}
