// fsi_vtk_sample DIR: the ParaView files of one frame in both encodings, for reading back with VTK itself.
// DIR/compressed.vtm and DIR/ascii.vtm each hold the blocks "vane3" in two pieces, a block whose name and
// piece file hold the characters that mean something in XML, a block of one empty piece and a block
// without pieces; DIR/expected.json has every value written, with all its digits. The compressed pieces
// are cut into blocks of 96 bytes, so that their arrays span several blocks, some exactly.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/output/Vtk.h"
#include "host/output/VtkFiles.h"

namespace {

struct Piece {
  std::string file;  // in the encoding's folder
  PolyData data;
};
struct Block {
  std::string name;
  std::vector<Piece> pieces;
};

nlohmann::json arraysJson(const std::vector<PolyData::Array>& arrays) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& a : arrays)
    j[a.name] = {{"components", a.components}, {"integer", a.integer}, {"values", a.values}};
  return j;
}

nlohmann::json pieceJson(const PolyData& d) {
  nlohmann::json points = nlohmann::json::array(), triangles = nlohmann::json::array();
  for (const auto& p : d.points) points.push_back({p.x, p.y, p.z});
  for (const auto& t : d.triangles) triangles.push_back(t);
  return {{"points", points},
          {"triangles", triangles},
          {"point_data", arraysJson(d.pointData)},
          {"cell_data", arraysJson(d.cellData)}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    const std::vector<Block> blocks = {
        {"vane3", {{"vane3_0.vtp", sampleStrip(12)}, {"vane3_1.vtp", sampleStrip(7, 0.5)}}},
        {"stator <&> \"s\" 'q'", {{"stator&1.vtp", sampleStrip(4, 2.0)}}},
        {"rotor", {{"rotor.vtp", sampleStrip(0)}}},
        {"empty", {}},
    };
    nlohmann::json expected = nlohmann::json::array();
    for (const Block& b : blocks) {
      nlohmann::json pieces = nlohmann::json::array();
      for (const Piece& p : b.pieces) pieces.push_back(pieceJson(p.data));
      expected.push_back({{"name", b.name}, {"pieces", pieces}});
    }
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "expected.json") << expected.dump(1) << '\n';

    for (const auto& [folder, encoding] :
         {std::pair{"compressed", VtkEncoding::Compressed}, {"ascii", VtkEncoding::Ascii}}) {
      std::filesystem::create_directories(dir / folder);
      std::vector<NamedBlock> named;
      for (const Block& b : blocks) {
        NamedBlock& n = named.emplace_back(NamedBlock{b.name, {}});
        for (const Piece& p : b.pieces) {
          writePolyData(dir / folder / p.file, p.data, {encoding, 3, 1, 96});
          n.pieces.push_back(std::string(folder) + "/" + p.file);
        }
      }
      writeMultiBlock(dir / (std::string(folder) + ".vtm"), named);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
