// The run's surface frames for ParaView, written by every rank for its own pieces of the boundaries:
//   surfaces.pvd              the collection: one multiblock file per frame, at its time
//   frames/NNNNNN.vtm         a frame: one block per boundary, named as the boundary ("vane3"), holding the
//                             pieces the ranks wrote of it
//   frames/NNNNNN/NAME.R.vtp  rank R's piece of boundary NAME at step NNNNNN (NAME.R.K.vtp, K = 0, 1, ...,
//                             where a large piece is written in chunks)
//   frames/static/NAME.R.vtp  a boundary that does not move, written once when frames show only what moves
// Point arrays: vertex_id; the field as handed to the plug-in; displacement (from the unmoved mesh); slide
// (the motion along the vane's axis in the rotor's frame, 0 off the vanes); velocity (the rotor's turn, plus
// for a vane its slide rate from the profile). Cell array: boundary_id. Positions, displacements and slides
// in the case's unit and frame, velocities in its unit per second, times in seconds.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/Partition.h"
#include "host/design/Analysis.h"
#include "host/output/Vtk.h"
#include "model/Case.h"

// File-name forms of the case's boundary names: the name where it is plain (letters, digits, '-', '_', '.'
// not leading), else the name with every other character as '_'; where two come out the same, each with
// "-N" after it, N the boundary's position, so that every boundary has a file name of its own.
std::vector<std::string> boundaryFileNames(const SurfaceMesh& mesh);

class FrameWriter {
 public:
  // dir: the run's output folder, which rank 0 has made. Rank 0 starts the collection.
  FrameWriter(const Case& c, const RankMesh& part, const std::filesystem::path& dir, int rank, int ranks,
              long lastStep);

  bool due(long step) const;
  // time: the plug-in's; positions: the rank's vertices where they are at this step, in the plug-in's frame;
  // values: the field there.
  void write(long step, double time, const std::array<std::vector<double>, 3>& positions,
             const std::vector<double>& values);
  // Rank 0 ends the collection; throws std::runtime_error when a write failed.
  void finish();

  std::filesystem::path collectionPath() const { return dir_ / "surfaces.pvd"; }
  std::size_t frames() const { return frames_; }
  // This rank's frame writing: the bytes of its arrays before compression, and the time it took.
  double payloadBytes() const { return payload_; }
  double seconds() const { return seconds_; }
  double fileBytes() const { return fileBytes_; }

 private:
  // A run of the piece's facets, from its first, with their corners.
  PolyData piece(const RankBoundary& rb, const FacetRange& chunk, double angle,
                 const std::array<std::vector<double>, 3>& positions,
                 const std::vector<double>& values) const;

  const Case& case_;
  const RankMesh& part_;
  std::filesystem::path dir_;
  int rank_, ranks_;
  long lastStep_;
  std::vector<std::string> fileNames_;
  std::vector<bool> everyFrame_;  // by boundary: in every frame, else written once
  std::vector<int> vane_;  // by rank vertex: the plug-in's vane, or -1 (also off the moving boundaries)
  ProfileCurve curve_;
  VtkWriteOptions options_;
  unsigned workers_ = 1;  // threads writing chunks at once
  std::optional<CollectionWriter> collection_;
  bool staticWritten_ = false;
  std::size_t frames_ = 0;
  double payload_ = 0.0, seconds_ = 0.0, fileBytes_ = 0.0;
};
