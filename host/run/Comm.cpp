/*
 * Wraps the few MPI operations a run needs, so that callers use the same calls with one process or
 * many. The constructor decides once, from the environment, whether MPI is started, and every
 * later method branches on that flag: with it set they work over the world communicator, without
 * it they return what a lone rank 0 would get. The collective ones must be reached by all ranks in
 * the same order, or the run hangs.
 */
#include "host/run/Comm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifdef FSI_WITH_MPI
#include <mpi.h>
#endif

namespace {

#ifdef FSI_WITH_MPI
// Launchers announce themselves in the environment; a process started by hand is a run of its own and
// needs no MPI start-up (which, as a singleton, would spawn helper processes for nothing).
bool launchedByMpi() {
  // Only the presence of a variable counts, not its value.
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
    if (std::getenv(name)) return true;
  return false;
}

template <typename T>
std::vector<T> gatherAll(const std::vector<T>& mine, MPI_Datatype type, int rank, int size) {
  const int count = static_cast<int>(mine.size());
  // Counts and offsets matter only at the root, so the other ranks pass empty arrays. Ranks may
  // bring different lengths, even none: counts 3, 0, 2 give offsets 0, 3, 3 and a total of 5.
  std::vector<int> counts(rank == 0 ? size : 0), offsets(rank == 0 ? size : 0);
  MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  std::vector<T> all;
  if (rank == 0) {
    int total = 0;
    for (int r = 0; r < size; ++r) {
      offsets[r] = total;
      total += counts[r];
    }
    all.resize(total);
  }
  MPI_Gatherv(mine.data(), count, type, all.data(), counts.data(), offsets.data(), type, 0, MPI_COMM_WORLD);
  return all;
}

// In runs of at most this many bytes: MPI counts in int.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// The length goes first as 64 bits, so that the receiver can allocate and then derive the same
// chunks: 2.5 GiB travels as 1, 1 and 0.5 GiB. Both loops must cut alike, since each send pairs
// with one receive; an empty vector sends its length alone.
void sendBytes(const std::vector<char>& bytes, int to) {
  const std::uint64_t size = bytes.size();
  MPI_Send(&size, 1, MPI_UINT64_T, to, 0, MPI_COMM_WORLD);
  for (std::size_t at = 0; at < bytes.size(); at += kChunk)
    MPI_Send(bytes.data() + at, static_cast<int>(std::min(kChunk, bytes.size() - at)), MPI_BYTE, to, 0,
             MPI_COMM_WORLD);
}

std::vector<char> receiveBytes(int from) {
  std::uint64_t size = 0;
  MPI_Recv(&size, 1, MPI_UINT64_T, from, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  std::vector<char> bytes(size);
  for (std::size_t at = 0; at < bytes.size(); at += kChunk)
    MPI_Recv(bytes.data() + at, static_cast<int>(std::min(kChunk, bytes.size() - at)), MPI_BYTE, from, 0,
             MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  return bytes;
}

double reduceAll(double mine, MPI_Op op) {
  double all = mine;
  MPI_Allreduce(&mine, &all, 1, MPI_DOUBLE, op, MPI_COMM_WORLD);
  return all;
}
#endif

}  // namespace

Comm::Comm([[maybe_unused]] int& argc, [[maybe_unused]] char**& argv) {
#ifdef FSI_WITH_MPI
  if (launchedByMpi()) {
    MPI_Init(&argc, &argv);
    mpi_ = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
#endif
}

Comm::~Comm() {
#ifdef FSI_WITH_MPI
  // Finalized only where this object started MPI, so it must outlive every other MPI call.
  if (mpi_) MPI_Finalize();
#endif
}

std::vector<double> Comm::gather(const std::vector<double>& mine) const {
#ifdef FSI_WITH_MPI
  if (mpi_) return gatherAll(mine, MPI_DOUBLE, rank_, size_);
#endif
  return mine;
}

std::vector<unsigned long> Comm::gather(const std::vector<unsigned long>& mine) const {
#ifdef FSI_WITH_MPI
  if (mpi_) return gatherAll(mine, MPI_UNSIGNED_LONG, rank_, size_);
#endif
  return mine;
}

double Comm::max(double mine) const {
#ifdef FSI_WITH_MPI
  if (mpi_) return reduceAll(mine, MPI_MAX);
#endif
  return mine;
}

double Comm::sum(double mine) const {
#ifdef FSI_WITH_MPI
  if (mpi_) return reduceAll(mine, MPI_SUM);
#endif
  return mine;
}

std::vector<double> Comm::max(const std::vector<double>& mine) const {
#ifdef FSI_WITH_MPI
  if (mpi_) {
    // A separate result buffer, since MPI forbids the same one for input and output here.
    std::vector<double> all(mine.size());
    MPI_Allreduce(mine.data(), all.data(), static_cast<int>(mine.size()), MPI_DOUBLE, MPI_MAX,
                  MPI_COMM_WORLD);
    return all;
  }
#endif
  return mine;
}

void Comm::broadcast([[maybe_unused]] std::vector<char>& bytes) const {
#ifdef FSI_WITH_MPI
  if (!mpi_) return;
  std::uint64_t size = bytes.size();
  MPI_Bcast(&size, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  // Changes nothing on rank 0, whose own size was sent.
  bytes.resize(size);
  for (std::size_t at = 0; at < bytes.size(); at += kChunk)
    MPI_Bcast(bytes.data() + at, static_cast<int>(std::min(kChunk, bytes.size() - at)), MPI_BYTE, 0,
              MPI_COMM_WORLD);
#endif
}

std::vector<char> Comm::scatter(
    [[maybe_unused]] const std::function<std::vector<char>(int rank)>& pieceFor) const {
#ifdef FSI_WITH_MPI
  if (mpi_) {
    if (!root()) return receiveBytes(0);
    // Each piece is a temporary, freed once its send returns and before the next is made; higher
    // ranks wait their turn.
    for (int r = 1; r < size_; ++r) sendBytes(pieceFor(r), r);
  }
#endif
  return {};
}

void Comm::barrier() const {
#ifdef FSI_WITH_MPI
  if (mpi_) MPI_Barrier(MPI_COMM_WORLD);
#endif
}

void Comm::abort(int status) const {
#ifdef FSI_WITH_MPI
  if (mpi_) MPI_Abort(MPI_COMM_WORLD, status);
#endif
  std::exit(status);
}
