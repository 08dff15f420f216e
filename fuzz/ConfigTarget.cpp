// The configuration intake with arbitrary bytes: zarno_udf_fsi_initialize on two buffers cut from the input.
// Input: a rank byte, a 2-byte split point, then the bytes of both buffers (project data first).
//
// The intake holds no more heap than its bound for the bytes it is handed; a buffer that stops does so at
// the check where the reader, walking the records one by one, stops, and a buffer that loads gives the
// tree that reader builds. A tree that loads is one that the writer turns into bytes that load again into
// the same bytes: the reader and the writer agree on everything the reader accepts.
#include <cstdint>
#include <vector>

#include "Harness.h"
#include "ProjectData.h"
#include "fsi_user_defined_functions.h"
#include "memory/HeapPeak.h"
#include "memory/IntakeBound.h"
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

// The reader's walk without load's check of the whole buffer first: the records read one by one as the
// walk reaches them, each built as soon as it is read. Where it stops is where the intake must stop.
const contract::Site* readRecordByRecord(const std::vector<char>& bytes, Tree<TreeData>& tree) {
  std::vector<char> copy(bytes);
  Serializer reader(copy);
  return fuzz::stopIn([&] { tree.visit(reader); });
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
  // Beyond the bound, the measurement ends the process: a finding.
  heap_peak::start(intake_bound::bound(projectData.size() + fsiData.size()));
  const contract::Site* stop = fuzz::stopIn([&] {
    zarno_udf_fsi_initialize(rank, projectData.data(), projectData.size(), fsiData.data(), fsiData.size(),
                             status);
  });
  heap_peak::stop();
  if (mpiRank != rank) fuzz::violated("the rank is not recorded before the trees are read");

  // Outside fuzz builds a stop has ended the process by now, so both buffers load here.
  Tree<TreeData> projectAlone, fsiAlone;
  const contract::Site* stopAlone = readRecordByRecord(projectData, projectAlone);
  if (stopAlone == nullptr) stopAlone = readRecordByRecord(fsiData, fsiAlone);
  if (stop != stopAlone) fuzz::violated("the intake stops at another check than the reader record by record");
  if (stop != nullptr) return 0;
  // Compared as the writer's bytes: element by element as bits, so that a NaN equals itself.
  if (stored(projectNode) != stored(projectAlone) || stored(fsiNode) != stored(fsiAlone))
    fuzz::violated("the intake builds another tree than the reader record by record");

  if (status != 0) fuzz::violated("status is not 0");
  // The host may reuse its buffers at once.
  std::fill(projectData.begin(), projectData.end(), '\xAB');
  std::fill(fsiData.begin(), fsiData.end(), '\xAB');
  roundTrip(projectNode);
  roundTrip(fsiNode);
  return 0;
}
