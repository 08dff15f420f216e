// Surface loads: the per-vertex field store and its area integral over a boundary.
#pragma once

#include <map>
#include <string>

// Field name to vertex ID to value. Never pruned: a value stays until a later store overwrites it.
// C linkage keeps its symbol the plain name the host resolves (its type would otherwise tag the name).
extern "C" std::map<std::string, std::map<int, double>> boundaryFieldValues;
