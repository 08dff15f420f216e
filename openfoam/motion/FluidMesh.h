// The fluid between the rotor, the vanes and the stator of a generated machine, as a structured mesh one
// cell thick for a finite-volume solver, and the motion that keeps it valid while the rotor turns and the
// vanes slide. Plain C++: the case generator writes the mesh with it, the solver adapter moves the mesh with
// it, and the tests check every cell of it over a turn, without any solver present.
//
// The rotor wall is the rotor circle, chamfered at each slot's mouth where the tips' corners would
// otherwise sink below it at the seal (slotChamferDepth in model/MachineGeometry.h): a vane's side then
// meets the rotor at the chamfer's foot, and the wall runs straight from there to the chamber's first
// column.
//
// Coordinates: the rotor axis is z, the mesh lies between z = 0 and z = depth; rotor angle alpha turns the
// rotor counter-clockwise. Vane k's push is its slide along its axis from the plug-in's reference position
// (what the plug-in adds to the reference radius: the stator's radius on the axis less the clearance less
// the reference radius).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "model/MachineGeometry.h"
#include "model/Profile.h"
#include "model/Sectors.h"

struct FluidResolution {
  int chamberColumns = 20;  // columns across each chamber, from one vane's side to the next vane's
  int vaneColumns = 2;      // columns across a vane's tip (even: a column line on the vane's axis)
  int rows = 10;            // rows from the rotor up to the level of the vanes' tip corners
  int gapRows = 1;          // rows across the tip gap, from the tip corners' level up to the stator
  double depth = 0.01;      // the one cell's thickness along z
};

// A mesh in the layout a finite-volume solver reads (OpenFOAM's polyMesh): faces as point lists, internal
// faces first, each pointing from its owner to its neighbour (owner < neighbour, ordered by owner, then
// neighbour), then the boundary faces patch by patch, each pointing out of the domain.
struct PolyMeshData {
  struct Patch {
    std::string name;  // "vane0" .. "vane5", "rotor", "stator", "frontAndBack"
    std::string type;  // "wall", or "empty" for the two planes of a one-cell-thick mesh
    std::size_t start = 0, size = 0;
  };
  std::vector<glm::dvec3> points;
  std::vector<std::vector<std::size_t>> faces;
  std::vector<std::size_t> owner;
  std::vector<std::size_t> neighbour;  // for the internal faces only
  std::vector<Patch> patches;
  // Cell zones "chamber0" .. "chamber5": the cells between vane k's side and vane k+1's, the cells above
  // the vane tips (the tip gaps) left out.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> cellZones;
};

// How one point moves: its own data, so that each processor of a parallel run moves its points alone. Every
// kind keeps its z from `reference`.
struct PointMotion {
  enum class Kind : int {
    Rotor,   // fixed in the rotor: turned by alpha
    Stator,  // on the stator: slides along the contour with the rotor, at rotor-frame polar angle `angle`,
             // or, atop a column that stands on vane `vane`, at the polar angle of that vane's pushed point
             // `reference`
    Vane,    // a material point of vane `vane`'s tip: its reference point pushed along the vane's axis and
             // turned, exactly as the plug-in moves it
    Column,  // on a column between its bottom (rotor or vane) and its top (the stator), see below
  };
  Kind kind = Kind::Rotor;
  int vane = -1;
  glm::dvec3 reference{0.0};  // Rotor: its position at alpha 0; Vane: its position at the reference push
  double angle = 0.0;         // Stator: rotor-frame polar angle
  // Column points: the column's geometry and the point's place on it. The adapter needs nothing else.
  struct Column {
    int bottomVane = -1;  // -1: the bottom is a rotor point (`bottom`); else that vane's material point
    int leftVane = 0, rightVane = 0;  // the vanes whose tip corner levels the column's level blends
    double weight = 0.0;              // of the right vane in the blend
    double fraction = 0.0;            // of the point between bottom and corner level, or corner level and top
    bool upper = false;               // above the corner level (in the tip gap layer)
    glm::dvec3 bottom{0.0};           // rotor-frame bottom point at the reference push
    // A column on a vane's side or above its tip: its corner level is that vane's material point `level`
    // (at the reference push), not a blend; the side's points below it slide with a share of the push.
    int levelVane = -1;
    glm::dvec3 level{0.0};
  } column;
};

class FluidMesh {
 public:
  // Refuses (std::runtime_error, saying what to change) a machine or resolution it cannot mesh so that every
  // cell stays valid over a turn.
  FluidMesh(const MachineGeometry& machine, const Profile& profile, const FluidResolution& resolution);

  // The mesh at rotor angle 0 with the vanes where the plug-in puts them at time 0 (out on the stator).
  const PolyMeshData& mesh() const { return mesh_; }
  // One entry per mesh point.
  const std::vector<PointMotion>& motions() const { return motions_; }

  // Every point's position at rotor angle alpha with the vanes' pushes.
  std::vector<glm::dvec3> positions(double alpha, const std::array<double, machine::kVaneCount>& push) const;

 private:
  MachineGeometry machine_;
  Profile profile_;
  FluidResolution resolution_;
  PolyMeshData mesh_;
  std::vector<PointMotion> motions_;
};

// One point's position at rotor angle alpha with the vanes' pushes, from its own motion data and the stator
// profile alone (what a processor holding only some points computes).
glm::dvec3 movedPoint(const PointMotion& motion, double alpha,
                      const std::array<double, machine::kVaneCount>& push, const MachineGeometry& machine,
                      const Profile& profile);

// polyMesh files (points, faces, owner, neighbour, boundary, cellZones) in `dir`, ASCII, full precision.
void writePolyMesh(const PolyMeshData& mesh, const std::filesystem::path& dir);
// The per-point motion table beside the mesh, and its reader.
void writePointMotions(const std::vector<PointMotion>& motions, const std::filesystem::path& file);
std::vector<PointMotion> readPointMotions(const std::filesystem::path& file);
