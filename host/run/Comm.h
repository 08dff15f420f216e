// The processes of a run. Under mpirun (in a build with MPI) each rank is one process with its own plug-in
// copy; otherwise there is one process of rank 0. Only collective operations that the run needs.
#pragma once

#include <functional>
#include <vector>

class Comm {
 public:
  // Starts MPI when the process was launched by an MPI launcher; a plain start runs alone without it.
  Comm(int& argc, char**& argv);
  ~Comm();
  Comm(const Comm&) = delete;
  Comm& operator=(const Comm&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }
  bool root() const { return rank_ == 0; }
  // Started by an MPI launcher, which hands each rank an output of its own making (a pseudo-terminal, even
  // when the launcher's own output is a file).
  bool launched() const { return mpi_; }

  // Rank 0 gets every rank's values one after another, in rank order; the others get an empty vector.
  std::vector<double> gather(const std::vector<double>& mine) const;
  std::vector<unsigned long> gather(const std::vector<unsigned long>& mine) const;
  // Every rank gets the largest, or the sum, of all ranks' values.
  double max(double mine) const;
  double sum(double mine) const;
  // Element by element, over vectors of one length on every rank.
  std::vector<double> max(const std::vector<double>& mine) const;
  // Every rank gets rank 0's bytes.
  void broadcast(std::vector<char>& bytes) const;
  // Every rank but rank 0 gets pieceFor(its rank), which only rank 0 calls, for one rank after another, so
  // that it never holds more than one rank's piece at a time; rank 0 gets nothing.
  std::vector<char> scatter(const std::function<std::vector<char>(int rank)>& pieceFor) const;
  void barrier() const;
  // Ends every process of the run at once, for an error on one rank that the others cannot see.
  [[noreturn]] void abort(int status) const;

 private:
  int rank_ = 0;
  int size_ = 1;
  bool mpi_ = false;
};
