// The configuration intake with arbitrary bytes: zarno_udf_fsi_initialize on two buffers cut from the input.
// Input: a rank byte, a 2-byte split point, then the bytes of both buffers (project data first).
//
// A buffer that loads must give a tree that the writer turns into bytes that load again into the same
// bytes: the reader and the writer agree on everything the reader accepts.
#include <cstdint>
#include <vector>

#include "Harness.h"
#include "ProjectData.h"
#include "fsi_user_defined_functions.h"
#include "plugin.h"

namespace {

std::vector<char> stored(Tree<TreeData>& tree) {
  std::vector<char> bytes;
  Serializer(bytes).store(tree);
  return bytes;
}

void roundTrip(Tree<TreeData>& tree) {
  std::vector<char> first = stored(tree);
  Tree<TreeData> again;
  Serializer(first).load(again);
  if (stored(again) != first) fuzz::violated("a loaded tree does not store and load back to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::resetLibrary();
  fuzz::Input in(data, size);
  const int rank = static_cast<std::int8_t>(in.byte());
  const std::size_t split = in.raw<std::uint16_t>() % (in.remaining() + 1);
  // Buffers of exactly their size, so that a read past either end is caught.
  const std::string project = in.text(split);
  const std::string fsi = in.rest();
  std::vector<char> projectData(project.begin(), project.end());
  std::vector<char> fsiData(fsi.begin(), fsi.end());

  int status = 7;
  const bool loaded = fuzz::untilStop([&] {
    zarno_udf_fsi_initialize(rank, projectData.data(), projectData.size(), fsiData.data(), fsiData.size(),
                             status);
  });
  if (mpiRank != rank) fuzz::violated("the rank is not recorded before the trees are read");
  if (!loaded) return 0;
  if (status != 0) fuzz::violated("status is not 0");
  // The host may reuse its buffers at once.
  std::fill(projectData.begin(), projectData.end(), '\xAB');
  std::fill(fsiData.begin(), fsiData.end(), '\xAB');
  roundTrip(projectNode);
  roundTrip(fsiNode);
  return 0;
}
