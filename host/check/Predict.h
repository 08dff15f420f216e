// One whole turn of the rotor, predicted with the plug-in itself before anything moves: every moving vertex
// at a fixed number of rotor angles, against the stator. A case whose vanes are drawn right for the machine
// can still cut into the stator with the corners of a thick vane; only the plug-in's own motion shows it.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "driver/Partition.h"
#include "host/check/Check.h"
#include "model/Case.h"

// Rotor angles the prediction samples over one turn.
inline constexpr int kPredictedAngles = 720;

// Static boundaries whose names start with this (in either case) are the rotor's surface: the vanes' roots
// must stay within its largest radius while the vanes slide. Told by name, not by where a surface lies: a
// hub drawn inside the rotor is no slot the vanes run in.
inline constexpr std::string_view kRotorPrefix = "rotor";

// Adds to the report the moving vertices that would leave the stator or get coordinates that are not
// finite, and, where the case has a rotor surface, the vanes whose innermost vertices along their axis
// would leave it. Loads the plug-in from `plugin` on its own, in a scratch folder that sees the case's
// profile as the plug-in expects it, and unloads it again. Only for a case without errors: the plug-in stops
// the process on some of them.
//
// The scratch folder, TMPDIR/fsi-host-predict-<pid>-XXXXXX, is removed however the prediction ends: SIGINT
// and SIGTERM meanwhile are held until it is gone and then end the process as they would have; what a
// process that could not remove it (killed by SIGKILL) left is removed by the next prediction, once no
// process of that ID runs.
void predictTurn(const Case& c, const std::filesystem::path& plugin, CheckReport& report);

// The same prediction shared by the ranks of a run, each taking the moving vertices of its own share of the
// case (partition's): every rank's turnBounds combined into the largest of each number over the ranks; each
// rank's predictShare with those, its findings on rank 0 one rank's after another's; and from all of them
// reportTurn, which adds to the report what predictTurn would have added for the whole case.
std::vector<double> turnBounds(const RankMesh& share);
std::vector<double> predictShare(const Case& c, const std::filesystem::path& plugin, const RankMesh& share,
                                 const std::vector<double>& bounds);
void reportTurn(const std::vector<double>& findings, const std::vector<double>& bounds, CheckReport& report);
