// What a compressor case's answers need that the solver's results do not say: its speed, pressures, gas,
// displacement and ports, written beside the case's settings by the case writer and read by the solver
// adapter (the time step's limit) and by the run's summary. In SI.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kCompressorFile = "fsi-compressor.json";

struct CompressorFile {
  double rpm = 0.0;
  double omega = 0.0;       // the rotor's angular speed about +z, rad/s: negative for a clockwise machine
  double revolution = 0.0;  // s
  long steps = 0;           // a revolution's time steps, as written
  int rows = 0;             // the fluid mesh's rows from the rotor up to the tips' level
  double suctionPa = 0.0, suctionK = 0.0, dischargePa = 0.0;
  double gasConstant = 0.0;   // J/(kg K)
  double gamma = 0.0;         // the ratio of heats
  double displacement = 0.0;  // m3 a revolution
  std::vector<std::string> vanes;
  std::string rotor;
  int chambers = 0;
  // The stator's windows, counter-clockwise in degrees in the case's frame.
  std::array<double, 2> suctionWindow{}, dischargeWindow{};

  // Suction density, kg/m3.
  double suctionDensity() const { return suctionPa / (gasConstant * suctionK); }
};

// Throws std::runtime_error naming the file when it is missing, malformed or lacks a value.
CompressorFile readCompressorFile(const std::filesystem::path& file);
std::string compressorFileText(const CompressorFile& c);
