/*
 * Turns a CompressorFile into JSON text and reads it back; the two functions agree only through
 * the key strings each spells out, so a key renamed, added or dropped in one must change in the
 * other too.
 */
#include "model/CompressorFile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

CompressorFile readCompressorFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": missing (a case written by fsi-host openfoam has it)");
  try {
    const nlohmann::json j = nlohmann::json::parse(in);
    CompressorFile c;
    // at() throws for an absent key and get() for a value it cannot convert, so no field silently
    // keeps its default of zero. Keys that are not asked for here are ignored.
    c.rpm = j.at("rpm").get<double>();
    c.omega = j.at("angular_speed_rad_per_s").get<double>();
    c.revolution = j.at("revolution_s").get<double>();
    c.steps = j.at("steps_per_revolution").get<long>();
    c.rows = j.at("mesh_rows").get<int>();
    c.suctionPa = j.at("suction_Pa").get<double>();
    c.suctionK = j.at("suction_K").get<double>();
    c.dischargePa = j.at("discharge_Pa").get<double>();
    c.gasConstant = j.at("gas_constant_J_per_kg_K").get<double>();
    c.gamma = j.at("heat_capacity_ratio").get<double>();
    c.displacement = j.at("displacement_m3").get<double>();
    c.vanes = j.at("vane_patches").get<std::vector<std::string>>();
    c.rotor = j.at("rotor_patch").get<std::string>();
    c.chambers = j.at("chambers").get<int>();
    c.suctionWindow = j.at("suction_window_deg").get<std::array<double, 2>>();
    c.dischargeWindow = j.at("discharge_window_deg").get<std::array<double, 2>>();
    if (!(c.revolution > 0) || c.chambers < 1)
      throw std::runtime_error("revolution_s and chambers must be positive");
    // suctionDensity() divides by the product of suctionK and gasConstant, so a zero in either
    // would leave it without a usable result.
    if (!(c.suctionPa > 0) || !(c.suctionK > 0) || !(c.gasConstant > 0))
      throw std::runtime_error("suction_Pa, suction_K and gas_constant_J_per_kg_K must be positive");
    return c;
  } catch (const nlohmann::json::exception& e) {
    // The JSON library's exceptions derive from std::exception but not from std::runtime_error, so
    // they need this handler to reach callers as the type the header promises. The range checks
    // above land in the next one.
    throw std::runtime_error(file.string() + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

std::string compressorFileText(const CompressorFile& c) {
  // ordered_json writes the keys in the order they are assigned here, where plain json would sort
  // them by name.
  nlohmann::ordered_json j;
  j["rpm"] = c.rpm;
  j["angular_speed_rad_per_s"] = c.omega;
  j["revolution_s"] = c.revolution;
  j["steps_per_revolution"] = c.steps;
  j["mesh_rows"] = c.rows;
  j["suction_Pa"] = c.suctionPa;
  j["suction_K"] = c.suctionK;
  j["discharge_Pa"] = c.dischargePa;
  j["gas_constant_J_per_kg_K"] = c.gasConstant;
  j["heat_capacity_ratio"] = c.gamma;
  j["displacement_m3"] = c.displacement;
  j["vane_patches"] = c.vanes;
  j["rotor_patch"] = c.rotor;
  j["chambers"] = c.chambers;
  j["suction_window_deg"] = c.suctionWindow;
  j["discharge_window_deg"] = c.dischargeWindow;
  return j.dump(2) + "\n";
}
