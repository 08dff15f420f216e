#include <algorithm>
#include <set>

#include "Oracle.h"

namespace {

// The host sees the plug-in's globals and may edit them between calls. Whatever the plug-in resolved or
// kept from earlier calls, the next calls must answer as the plain algorithm does on the edited state:
// after any edit of the field store; after an edit that changes the size of a mesh container or of a
// boundary record (or a record's facet range), or removes a record; after any edit of the profile, the
// rank, the debug switch or the solver's vane. (Mesh edits that keep every size are left out: the library
// may then answer as of the last registration.)
//
// The machine has a few large boundaries and hundreds of small ones and nine field names (more than any
// small set of resolved fields), two of them used on most calls; every boundary is loaded and moved in
// every round, with the same host order each time, so that whatever was resolved for it is used again.
class HostEditScenario : public OracleTest {
 public:
  std::vector<int> boundaries;  // in the order the host calls them each round
  std::map<int, std::vector<unsigned long>> orders;
  std::map<int, std::set<int>> orderedSets;  // the vertex set each order was made for
  std::vector<std::string> fields;
  bool inTurn = false;  // every field in turn; otherwise the first two are used three calls in four
  std::size_t calls = 0;
  int loads = 0, updates = 0;
  std::vector<int> memo;  // what an edit in two steps keeps from its first step

  static constexpr int kVertices = 1500;
  static constexpr int kFirstSmall = 100, kSmallBoundaries = 300;
  static constexpr int kUnregistered = 9999;

  static std::vector<std::string> fieldNames(int count) {
    const std::vector<std::string> common = {"p", "T", "tau_x", "tau_y", "tau_z", "q", "rho", "k", "omega"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
      names.push_back(i < static_cast<int>(common.size()) ? common[i] : "field " + std::to_string(i));
    return names;
  }

  void setUpMachine(int fieldCount, bool everyFieldInTurn) {
    newProfile();
    registerSixVaneMesh(kVertices, 40);
    const int facets = static_cast<int>(ref.triangles.size());
    addBoundary(0, 0, 600);
    addBoundary(1, 400, 800);
    addBoundary(2, facets - 60, 60);  // ends with the facets without area
    for (int b = kFirstSmall; b < kFirstSmall + kSmallBoundaries; ++b)
      addBoundary(b, rng() % (facets - 4), 1 + rng() % 4);
    boundaries.push_back(kUnregistered);
    fields = fieldNames(fieldCount);
    inTurn = everyFieldInTurn;
  }

  // A host's fields: a few every step, the others now and then; or all of them in turn.
  const std::string& fieldOfCall(std::size_t call) const {
    if (inTurn || fields.size() <= 2) return fields[call % fields.size()];
    if (call % 4 != 3) return fields[call % 2];
    return fields[2 + (call / 4) % (fields.size() - 2)];
  }

  // Registers a boundary through the entry, where the literal algorithm can, and calls it from then on.
  void addBoundary(int boundaryID, unsigned long first, unsigned long count) {
    if (!readable(static_cast<long long>(first), static_cast<long long>(count), ref.sx, ref.sy, ref.sz))
      return;
    registerBoundary(boundaryID, first, count);
    if (std::find(boundaries.begin(), boundaries.end(), boundaryID) == boundaries.end())
      boundaries.push_back(boundaryID);
  }

  // The host's order for a boundary: kept while the boundary's vertex set stays as it was.
  const std::vector<unsigned long>& orderOf(int boundaryID) {
    const auto found = ref.boundaryInfo.find(boundaryID);
    const std::set<int> vertexSet =
        found == ref.boundaryInfo.end() ? std::set<int>{} : found->second.vertexSet;
    if (!orders.contains(boundaryID) || orderedSets[boundaryID] != vertexSet) {
      orders[boundaryID] = hostOrderOf(vertexSet);
      orderedSets[boundaryID] = vertexSet;
    }
    return orders[boundaryID];
  }

  // A vertex ID of a boundary, and the corner of its first facet.
  int vertexOf(int boundaryID) const { return *ref.boundaryInfo.at(boundaryID).vertexSet.begin(); }
  int cornerOf(int boundaryID) const { return ref.triangles[ref.boundaryInfo.at(boundaryID).firstFacet][0]; }
  int smallBoundary(int round) const { return kFirstSmall + 17 * round; }

  // Every boundary loaded with the next field in turn and moved, where the literal algorithm can.
  void callRound(double time) {
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
      const int b = boundaries[i];
      const std::vector<unsigned long> ids = orderOf(b);
      if (integrable(b)) {
        compareLoad(b, ids, fieldOfCall(calls++).c_str());
        ++loads;
      }
      if (movable(ids)) {
        compareUpdate(b, time, ids);
        ++updates;
      }
    }
    expectSameState();
  }

  double timeOf(int round) {
    switch (round) {
      case 0:
        return 3.3;
      case 1:
        return 1e7 * (1 + unit());  // far beyond a million turns of the profile
      case 2:
        return 0.0;
      case 3:
        return -0.37;
      default:
        return 0.0123;
    }
  }
};

struct HostEdit {
  const char* name;
  // Applied before each of the rounds 0 .. 3, to the plug-in's globals and the reference alike.
  void (*apply)(HostEditScenario& s, int round);
};

void PrintTo(const HostEdit& edit, std::ostream* os) {
  *os << edit.name;
}

class HostEditOracle : public HostEditScenario, public testing::WithParamInterface<HostEdit> {};

TEST_P(HostEditOracle, NextCallsMatchThePlainAlgorithmOnTheEditedState) {
  setUpMachine(9, false);
  callRound(timeOf(-1));  // whatever the plug-in resolves on a first call, resolved
  const int loadsBefore = loads, updatesBefore = updates;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    GetParam().apply(*this, round);
    callRound(timeOf(round));
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(loads - loadsBefore, 100);
  EXPECT_GT(updates - updatesBefore, 100);
}

using S = HostEditScenario;

// The field store: any edit at all.
const HostEdit kFieldStoreEdits[] = {
    {"ClearTheStore", [](S& s, int) { s.onBoth([](auto& g) { g.boundaryFieldValues.clear(); }); }},
    {"ClearTheFieldInUse",
     [](S& s, int) {
       const std::string field = s.fields[0];
       s.onBoth([&](auto& g) { g.boundaryFieldValues[field].clear(); });
     }},
    {"EraseTwoFields",
     [](S& s, int) {
       const std::string last = s.fields[0], earlier = s.fields[4];
       s.onBoth([&](auto& g) {
         g.boundaryFieldValues.erase(last);
         g.boundaryFieldValues.erase(earlier);
       });
     }},
    {"EraseEveryThirdEntry",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (auto& [name, values] : g.boundaryFieldValues) {
           int k = round;
           for (auto it = values.begin(); it != values.end();)
             it = k++ % 3 == 0 ? values.erase(it) : std::next(it);
         }
       });
     }},
    {"EraseTheEntriesOfABoundary",
     [](S& s, int round) {
       const std::set<int> ids = s.ref.boundaryInfo.at(s.smallBoundary(round)).vertexSet;
       s.onBoth([&](auto& g) {
         for (auto& [name, values] : g.boundaryFieldValues)
           for (int id : ids) values.erase(id);
       });
     }},
    {"InsertEntriesAndAField",
     [](S& s, int round) {
       const std::set<int> ids = s.ref.boundaryInfo.at(s.smallBoundary(round)).vertexSet;
       s.onBoth([&](auto& g) {
         for (auto& [name, values] : g.boundaryFieldValues) {
           for (int id : ids) values[id] = 0.5 * id;
           values[-3] = 1.0;  // no vertex has this ID
         }
         for (int id : ids) g.boundaryFieldValues["host " + std::to_string(round)][id] = 2.0;
       });
     }},
    {"AssignEveryValue",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (auto& [name, values] : g.boundaryFieldValues)
           for (auto& [id, v] : values) v = round % 2 ? -0.0 : v * -0.5 + 1;
       });
     }},
    {"SwapTwoFields",
     [](S& s, int) {
       const std::string a = s.fields[0], b = s.fields[1];
       s.onBoth([&](auto& g) { std::swap(g.boundaryFieldValues[a], g.boundaryFieldValues[b]); });
     }},
    {"ReplaceByACopy",
     [](S& s, int) {
       s.onBoth([](auto& g) {
         const auto copy = g.boundaryFieldValues;
         g.boundaryFieldValues = copy;
       });
     }},
    {"ReplaceByAMovedCopy",
     [](S& s, int) {
       s.onBoth([](auto& g) {
         auto copy = g.boundaryFieldValues;
         g.boundaryFieldValues = std::move(copy);
       });
     }},
    {"ReplaceAFieldByACopy",
     [](S& s, int) {
       const std::string field = s.fields[0];
       s.onBoth([&](auto& g) {
         auto copy = g.boundaryFieldValues[field];
         g.boundaryFieldValues[field] = std::move(copy);
       });
     }},
    {"EraseAndReinsertEntries",
     [](S& s, int) {
       s.onBoth([](auto& g) {
         for (auto& [name, values] : g.boundaryFieldValues) {
           std::vector<std::pair<int, double>> taken;
           int k = 0;
           for (auto it = values.begin(); it != values.end();) {
             if (k++ % 5 == 0) {
               taken.emplace_back(it->first, it->second);
               it = values.erase(it);
             } else {
               ++it;
             }
           }
           for (const auto& [id, v] : taken) values[id] = v + 1;
         }
       });
     }},
};
INSTANTIATE_TEST_SUITE_P(FieldStore, HostEditOracle, testing::ValuesIn(kFieldStoreEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The mesh and boundary registries: edits that change a container's size, a record's facet range or
// vertex count, remove a record, or register anew through the entries. Edits in two steps (take an entry
// out, then put another one in) change the size at each step.
const HostEdit kRegistryEdits[] = {
    {"VertexTakenFromIdToIndexThenPutBackElsewhere",
     [](S& s, int round) {
       if (round % 2 == 0) {
         const int id = s.vertexOf(s.smallBoundary(round));
         s.memo = {id, s.ref.idToIndex.at(id)};
         s.onBoth([&](auto& g) { g.idToIndex.erase(id); });
       } else {
         const int id = s.memo[0], index = (s.memo[1] + 7) % S::kVertices;
         s.onBoth([&](auto& g) { g.idToIndex[id] = index; });
       }
     }},
    {"VaneTakenFromVaneIndexThenPutBackAnother",
     [](S& s, int round) {
       if (round % 2 == 0) {
         const int id = s.vertexOf(s.smallBoundary(round));
         s.memo = {id, s.ref.vaneIndex.at(id)};
         s.onBoth([&](auto& g) { g.vaneIndex.erase(id); });
       } else {
         const int id = s.memo[0], vane = (s.memo[1] + 2) % 6;
         s.onBoth([&](auto& g) { g.vaneIndex[id] = vane; });
       }
     }},
    {"CornerTakenFromIndexToIDThenPutBackAnother",
     [](S& s, int round) {
       if (round % 2 == 0) {
         const int index = s.cornerOf(s.smallBoundary(round));
         s.memo = {index, s.smallBoundary(round)};
         s.onBoth([&](auto& g) { g.indexToID.erase(index); });
       } else {
         const int index = s.memo[0], id = s.ref.indexToID.at((index + 11) % S::kVertices);
         s.onBoth([&](auto& g) { g.indexToID[index] = id; });
         const BoundaryInfo& record = s.ref.boundaryInfo.at(s.memo[1]);
         s.addBoundary(900 + round, record.firstFacet, 1);  // its first facet has the corner
       }
     }},
    {"VertexAddedByHand",
     [](S& s, int round) {
       const int index = static_cast<int>(s.ref.sx.size());
       const int id = s.ref.idToIndex.rbegin()->first + 1000 + round;
       const double phi = round * std::numbers::pi / 3 + 0.1;
       const int boundary = s.smallBoundary(round);
       s.onBoth([&](auto& g) {
         for (auto* c : {&g.sx, &g.mx}) c->push_back(1.4 * std::cos(phi));
         for (auto* c : {&g.sy, &g.my}) c->push_back(1.4 * std::sin(phi));
         for (auto* c : {&g.sz, &g.mz}) c->push_back(0.25);
         g.indexToID[index] = id;
         g.idToIndex[id] = index;
         g.vaneIndex[id] = round;
         g.triangles.push_back({index, index - 1, index - 2});
         g.boundaryInfo.at(boundary).vertexSet.insert(id);
       });
       s.addBoundary(800 + round, s.ref.triangles.size() - 1, 1);
     }},
    {"ReferenceCoordinatesDroppedThenAnotherAppended",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (auto* c : {&g.sx, &g.sy, &g.sz}) {
           if (round % 2 == 0)
             c->pop_back();
           else
             c->push_back(1.1 + 0.1 * round);
         }
       });
     }},
    {"IntegralCoordinatesDroppedThenAnotherAppended",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (auto* c : {&g.mx, &g.my, &g.mz}) {
           if (round % 2 == 0)
             c->pop_back();
           else
             c->push_back(-0.9 - 0.1 * round);
         }
       });
     }},
    {"FacetInsertedAtTheFront",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         g.triangles.insert(g.triangles.begin(), std::vector<int>{round + 2, round + 1, round});
       });
     }},
    {"FacetAppendedAndRegistered",
     [](S& s, int round) {
       s.onBoth([&](auto& g) { g.triangles.push_back({3 * round, 3 * round + 7, 3 * round + 14}); });
       s.addBoundary(700 + round, s.ref.triangles.size() - 1, 1);
     }},
    {"LastFacetsErased",
     [](S& s, int round) {
       s.onBoth([&](auto& g) { g.triangles.resize(g.triangles.size() - 20 - round); });
     }},
    {"FacetRangesMoved",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (int b = S::kFirstSmall + round; b < S::kFirstSmall + S::kSmallBoundaries; b += 5)
           g.boundaryInfo.at(b).firstFacet += 1;
         g.boundaryInfo.at(0).facetCount -= 5;
         g.boundaryInfo.at(1).facetCount += round % 2 ? -3 : 2;
       });
     }},
    {"VertexSetsGrow",
     [](S& s, int round) {
       const int extra = s.vertexOf(1);
       s.onBoth([&](auto& g) {
         for (int b = S::kFirstSmall + round; b < S::kFirstSmall + S::kSmallBoundaries; b += 3)
           g.boundaryInfo.at(b).vertexSet.insert(extra + 977 * round);
       });
     }},
    {"VertexSetsShrink",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (int b = S::kFirstSmall + round; b < S::kFirstSmall + S::kSmallBoundaries; b += 3) {
           std::set<int>& vertexSet = g.boundaryInfo.at(b).vertexSet;
           if (!vertexSet.empty()) vertexSet.erase(std::next(vertexSet.begin(), vertexSet.size() / 2));
         }
       });
     }},
    {"RecordsErased",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         g.boundaryInfo.erase(round == 0 ? 0 : 2);
         for (int b = S::kFirstSmall + round; b < S::kFirstSmall + S::kSmallBoundaries; b += 7)
           g.boundaryInfo.erase(b);
       });
     }},
    {"RecordsAddedByHand",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         BoundaryInfo record = g.boundaryInfo.at(S::kFirstSmall + round);
         record.name = "by hand";
         record.firstFacet += 3;  // its vertex set no longer that of its facets
         g.boundaryInfo[600 + round] = record;
       });
       s.boundaries.push_back(600 + round);
     }},
    {"BoundariesRegisteredAgain",
     [](S& s, int round) {
       for (int b = S::kFirstSmall + round; b < S::kFirstSmall + S::kSmallBoundaries; b += 11)
         s.addBoundary(b, s.rng() % 1400, 1 + s.rng() % 6);
       s.addBoundary(round % 2, 100 * round, 300);
     }},
    {"MeshRegisteredAgain",
     [](S& s, int round) {
       const int facets = static_cast<int>(s.ref.triangles.size());
       s.registerSixVaneMesh(round % 2 ? S::kVertices : S::kVertices - 100 * round);
       s.addBoundary(1000 + round, facets, 200);
     }},
};
INSTANTIATE_TEST_SUITE_P(Registries, HostEditOracle, testing::ValuesIn(kRegistryEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// The profile, the rank, the debug switch and the solver's vane: any edit.
const HostEdit kSettingEdits[] = {
    {"ProfileRowAppended",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         g.offsetTable.xValues.push_back(g.offsetTable.xValues.back() + 0.5);
         g.offsetTable.yValues.push_back(1.5 + 0.01 * round);
       });
     }},
    {"ProfileRadiiReplaced",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (std::size_t i = 0; i < g.offsetTable.yValues.size(); ++i)
           g.offsetTable.yValues[i] = 1.3 + 0.1 * ((i + round) % 3);
       });
     }},
    {"ProfileCutToOneRowThenCleared",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         const std::size_t rows = round % 2 ? 0 : 1;
         g.offsetTable.xValues.resize(rows);
         g.offsetTable.yValues.resize(rows);
       });
     }},
    {"ProfileWithoutPeriod",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         for (double& x : g.offsetTable.xValues) x = round % 2 ? 1.0 : -x;  // all equal, or descending
       });
     }},
    {"RangeModeSwitched",
     [](S& s, int round) { s.onBoth([&](auto& g) { g.offsetTable.rangeMode = round % 2 ? 2 : 0; }); }},
    {"RankSwitched", [](S& s, int round) { s.onBoth([&](auto& g) { g.mpiRank = round % 2 ? 0 : 3; }); }},
    {"DebugSwitched", [](S& s, int round) { s.onBoth([&](auto& g) { g.debug = round % 2 == 0; }); }},
    {"DebugOnAnotherRank",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         g.debug = true;
         g.mpiRank = round % 2 ? 0 : 1;
       });
     }},
    {"SolverVaneScrambled",
     [](S& s, int round) {
       s.onBoth([&](auto& g) {
         g.errFunc.thetaVane = 1e300;
         g.errFunc.tilt = 2.0 + round;
         g.errFunc.radius = -1.0;
         g.errFunc.table = nullptr;
       });
     }},
};
INSTANTIATE_TEST_SUITE_P(Settings, HostEditOracle, testing::ValuesIn(kSettingEdits),
                         [](const auto& info) { return std::string(info.param.name); });

// Field names used in turn on the same machine, however many: one, up to eight, more than eight.
class FieldsInTurnOracle : public HostEditScenario, public testing::WithParamInterface<int> {};

TEST_P(FieldsInTurnOracle, EveryCallMatchesThePlainAlgorithm) {
  setUpMachine(GetParam(), true);
  for (int round = -1; round < 4; ++round) {
    callRound(timeOf(round));
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(boundaryFieldValues.size(), static_cast<std::size_t>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Counts, FieldsInTurnOracle, testing::Values(1, 8, 9, 32),
                         [](const auto& info) { return std::to_string(info.param) + "Fields"; });

}  // namespace
