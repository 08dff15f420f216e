/*
 * Turns the text of a case's settings into a checked Settings, and a Settings back into JSON text.
 * parseSettings parses the text, refuses repeated and unknown keys, then passes the root object
 * through one function per group of settings; these overwrite the defaults of a single Settings
 * where a key is present. They share a Reader, which holds the file name and the common checks,
 * and the first failed check ends the parsing with an exception, so no half-read Settings is
 * returned. The check that spans two sections, a chamber field needing a machine, comes last. A
 * key lives in three places that must agree: the list of known keys, the code that reads it and
 * settingsText.
 */
#include "model/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "model/InputFile.h"
#include "model/JsonKeys.h"
#include "model/Suggest.h"

using nlohmann::json;

namespace {

// Text from the file in a message, printable and short, however long the file's text is.
std::string excerpt(const std::string& text, std::size_t most) {
  // Control characters become '?', so a key holding a line end cannot break the message in two.
  // The cast to unsigned char matters where char is signed: the bytes of non-ASCII letters would
  // be negative there, compare below 0x20 and be replaced too. With most = 40, a key of 50 bytes
  // gives its first 40 and "...".
  std::string result;
  for (char c : text.substr(0, most)) result += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return text.size() > most ? result + "..." : result;
}

// The checks the reading functions share. A `path` argument is the dotted name a message shows,
// such as "vanes.density"; it is not used to look anything up.
class Reader {
 public:
  explicit Reader(std::string fileName) : fileName_(std::move(fileName)) {}

  // Being noreturn and always throwing, it lets callers use a value straight after its check, as
  // readSimilarity does when it dereferences an optional, without an else branch.
  [[noreturn]] void fail(const std::string& key, const std::string& what) const {
    throw std::runtime_error(fileName_ + ": \"" + key + "\" " + what);
  }

  // Keys a user may misspell are better refused than silently ignored.
  void onlyKeys(const json& object, const std::string& where, const std::set<std::string>& known) const {
    // `known` holds bare keys; `where` is the section's prefix ("field.", or empty at the top
    // level) and only serves the message.
    for (const auto& [key, value] : object.items())
      if (!known.contains(key))
        throw std::runtime_error(fileName_ + ": unknown setting \"" + where + excerpt(key, 40) + "\"" +
                                 nearestKey(key, where, known));
  }

  // The key a misspelt one was most likely meant to be, as the end of the message refusing it.
  static std::string nearestKey(const std::string& key, const std::string& where,
                                const std::set<std::string>& known) {
    // The bare key is compared with the bare known ones, and the prefix is put back for the
    // suggestion, so that the user reads the full name.
    const auto nearest = closestName(key, {known.begin(), known.end()});
    return nearest ? " (did you mean \"" + where + *nearest + "\"?)" : "";
  }

  // The object of the section `key` of root, refused when it is no object or holds a key not in `known`.
  const json& section(const json& root, const std::string& key, const std::string& notAnObject,
                      const std::set<std::string>& known) const {
    // at() throws the JSON library's own exception for a missing key, so callers test contains()
    // first. The reference returned points into root and is good only as long as root lives.
    const json& object = root.at(key);
    // The type is tested before the keys: items() also walks a list, giving its indices as keys,
    // so a list would otherwise be refused as an unknown setting "field.0".
    if (!object.is_object()) fail(key, notAnObject);
    onlyKeys(object, key + ".", known);
    return object;
  }

  // Whole numbers pass as well as fractions, so 5 and 5.0 are the same here; a number in quotes is
  // refused.
  double number(const json& v, const std::string& path) const {
    if (!v.is_number()) fail(path, "must be a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(path, "must be finite");
    return d;
  }

  // A whole number from `least` to `most`, both included. The key must be present in the object.
  long count(const json& object, const std::string& key, const std::string& path, long least,
             long most) const {
    const json& v = object.at(key);
    // Compared as a double first: a number beyond the range of a long, or written as 1e10, is too large too.
    if (v.is_number() && v.get<double>() > static_cast<double>(most))
      fail(path, "must be at most " + std::to_string(most));
    // A number written with a point or exponent is stored as floating point and refused even when
    // its value is whole. With steps, 1e10 exceeds kMostSteps and gets the "at most" message
    // above, while 1e3 is within range and gets this one. The lower bound is compared as a long
    // long, before the value is narrowed to long.
    if (!v.is_number_integer() || v.get<long long>() < least)
      fail(path, "must be a whole number of at least " + std::to_string(least));
    return v.get<long>();
  }

 private:
  std::string fileName_;
};

// How long the run is: both settings are required.
void readTiming(const json& root, const Reader& r, Settings& s) {
  // Presence is tested first because operator[] on a const JSON object has no defined result for a
  // missing key; the optional settings are guarded by contains() for the same reason.
  for (const char* key : {"time_step", "steps"})
    if (!root.contains(key)) r.fail(key, "is missing");
  s.timeStep = r.number(root["time_step"], "time_step");
  if (!(s.timeStep > 0)) r.fail("time_step", "must be greater than 0");
  // 0 steps is accepted: such a run has only the initial placement.
  s.steps = r.count(root, "steps", "steps", 0, kMostSteps);
}

// What the run writes besides its summary.
void readOutputs(const json& root, const Reader& r, Settings& s) {
  // 0 is accepted and turns frames off, whatever "frames" says (see Settings::writesFrames).
  if (root.contains("frame_every"))
    s.frameEvery = r.count(root, "frame_every", "frame_every", 0, std::numeric_limits<long>::max());
  if (root.contains("frames")) {
    const json& v = root["frames"];
    // Comparing a JSON value of another type with a text is simply false, so a number or a list
    // falls through to the refusal without a type test of its own.
    if (v == "moving")
      s.frames = Settings::Frames::Moving;
    else if (v == "all")
      s.frames = Settings::Frames::All;
    else if (v == "none")
      s.frames = Settings::Frames::None;
    else
      r.fail("frames", "must be \"moving\", \"all\" or \"none\"");
  }
  if (root.contains("frame_format")) {
    const json& v = root["frame_format"];
    if (v != "binary" && v != "ascii") r.fail("frame_format", "must be \"binary\" or \"ascii\"");
    s.asciiFrames = v == "ascii";
  }
  // Each key is paired with the address of the flag it sets, so a further switch needs one more
  // pair here and its name in parseSettings' list. Only true and false are taken, not 1 or "true".
  for (const auto& [key, flag] : {std::pair{"pictures", &s.pictures}, std::pair{"tables", &s.tables},
                                  std::pair{"plugin_console", &s.pluginConsole}}) {
    if (!root.contains(key)) continue;
    if (!root[key].is_boolean()) r.fail(key, "must be true or false");
    *flag = root[key].get<bool>();
  }
}

// The names of the boundaries that move, by the plug-in or with the rotor.
void readBoundaries(const json& root, const Reader& r, Settings& s) {
  // An absent key and an empty list both leave the names empty. Names are kept in the file's
  // order, duplicates included, and are not compared with the mesh or between the two lists here.
  for (const auto& [key, names] : {std::pair{"moving", &s.moving}, std::pair{"rotating", &s.rotating}}) {
    if (!root.contains(key)) continue;
    const json& list = root[key];
    if (!list.is_array()) r.fail(key, "must be a list of boundary names");
    for (const json& name : list) {
      if (!name.is_string()) r.fail(key, "must be a list of boundary names");
      names->push_back(name.get<std::string>());
    }
  }
}

// The field handed to the plug-in; every key has a default.
void readField(const json& root, const Reader& r, FieldSettings& f) {
  const json& field =
      r.section(root, "field", "must be an object with name, reference and gradient",
                {"name", "kind", "reference", "gradient", "suction", "discharge", "discharge_port"});
  // Read before the other keys because the discharge port check at the end depends on the kind;
  // the order of the keys in the file does not matter.
  if (field.contains("kind")) {
    const json& kind = field["kind"];
    if (kind == "linear")
      f.kind = FieldSettings::Kind::Linear;
    else if (kind == "chambers")
      f.kind = FieldSettings::Kind::Chambers;
    else
      r.fail("field.kind", "must be \"linear\" or \"chambers\"");
  }
  if (field.contains("name")) {
    // The type test must come first: get<std::string>() throws the JSON library's exception,
    // without the setting's name, on a value that is no text.
    if (!field["name"].is_string() || field["name"].get<std::string>().empty())
      r.fail("field.name", "must be a non-empty text");
    f.name = field["name"].get<std::string>();
    // The name goes into the XML of every frame, which cannot hold control characters, and a line end
    // or tab would read back as a space.
    if (std::any_of(f.name.begin(), f.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
      r.fail("field.name", "must not hold control characters (line ends, tabs, ...)");
  }
  if (field.contains("reference")) f.reference = r.number(field["reference"], "field.reference");
  if (field.contains("gradient")) {
    // All three components are required, in the order x, y, z. They are stored as given, per
    // length unit of the case; the conversion to the plug-in's frame is
    // Similarity::gradientToPlugin.
    const json& g = field["gradient"];
    if (!g.is_array() || g.size() != 3) r.fail("field.gradient", "must be a list of three numbers");
    for (int k = 0; k < 3; ++k) f.gradient[k] = r.number(g[k], "field.gradient");
  }
  if (field.contains("suction")) f.suction = r.number(field["suction"], "field.suction");
  if (field.contains("discharge")) f.discharge = r.number(field["discharge"], "field.discharge");
  if (field.contains("discharge_port")) {
    const json& arc = field["discharge_port"];
    if (!arc.is_array() || arc.size() != 2)
      r.fail("field.discharge_port", "must be a list of two angles in degrees, [from, to]");
    f.dischargePort =
        PortArc{r.number(arc[0], "field.discharge_port"), r.number(arc[1], "field.discharge_port")};
    // An arc of whole turns would leave the chambers on suction, or on discharge, all the way round.
    if (f.dischargePort->span() == 0.0)
      r.fail("field.discharge_port", "must span part of a turn, not whole turns");
    // A port given with a linear field is refused rather than ignored, also when "kind" is left
    // out, since linear is the default.
    if (f.kind != FieldSettings::Kind::Chambers)
      r.fail("field.discharge_port", "is for the \"chambers\" field only");
  }
}

// The vanes as bodies; every key has a default.
void readVanes(const json& root, const Reader& r, VaneSettings& v) {
  const json& vanes = r.section(root, "vanes",
                                "must be an object with density, tip_friction, slot_friction "
                                "and back_pressure",
                                {"density", "tip_friction", "slot_friction", "back_pressure"});
  if (vanes.contains("density")) {
    v.density = r.number(vanes["density"], "vanes.density");
    if (!(v.density > 0)) r.fail("vanes.density", "must be greater than 0 (kg/m3)");
  }
  // 0 is allowed here, unlike for the density, and means no friction. There is no upper limit.
  for (const auto& [key, value] :
       {std::pair{"tip_friction", &v.tipFriction}, std::pair{"slot_friction", &v.slotFriction}}) {
    if (!vanes.contains(key)) continue;
    const std::string path = std::string("vanes.") + key;
    *value = r.number(vanes[key], path);
    if (*value < 0) r.fail(path, "must be at least 0");
  }
  if (vanes.contains("back_pressure")) {
    // Takes either a word or a number. The words pick one of the field's two levels and leave
    // backValue alone; a number sets both the kind and the value, and may be zero or negative.
    const json& b = vanes["back_pressure"];
    if (b == "discharge")
      v.back = VaneSettings::Back::Discharge;
    else if (b == "suction")
      v.back = VaneSettings::Back::Suction;
    else if (b.is_number()) {
      v.back = VaneSettings::Back::Value;
      v.backValue = r.number(b, "vanes.back_pressure");
    } else
      r.fail("vanes.back_pressure", "must be \"discharge\", \"suction\" or a pressure in Pa");
  }
}

// The map of the user's machine onto the plug-in's: every key has the plug-in's own value as its default.
void readSimilarity(const json& root, const Reader& r, Similarity& m) {
  if (root.contains("unit")) {
    const json& v = root["unit"];
    // A value that is no text is turned into "no unit", so one test refuses both a wrong type and
    // an unknown word. The match is exact: "MM" is refused. The direction below works the same
    // way.
    const auto unit = v.is_string() ? unitNamed(v.get<std::string>()) : std::nullopt;
    if (!unit) r.fail("unit", "must be \"m\", \"cm\", \"mm\" or \"in\"");
    m.unit = *unit;
  }
  if (root.contains("direction")) {
    const json& v = root["direction"];
    const auto direction = v.is_string() ? directionNamed(v.get<std::string>()) : std::nullopt;
    if (!direction) r.fail("direction", "must be \"counter-clockwise\" or \"clockwise\" (seen from +z)");
    m.direction = *direction;
  }
  // Both must be above 0 because Similarity divides by them: positions by scale, seconds per
  // plug-in time unit by rpm. A clockwise machine is therefore given by "direction", not by a
  // negative speed.
  for (const auto& [key, value] : {std::pair{"rpm", &m.rpm}, std::pair{"scale", &m.scale}}) {
    if (!root.contains(key)) continue;
    *value = r.number(root[key], key);
    if (!(*value > 0)) r.fail(key, "must be greater than 0");
  }
}

// The machine the case was generated from: every length is required.
MachineGeometry readMachine(const json& root, const Reader& r) {
  MachineGeometry g;
  // One table gives both the keys the section may hold and the fields they fill, so the two cannot
  // drift apart. A length added here becomes required in every file with a "machine" section, and
  // settingsText must then write it too.
  const std::pair<const char*, double*> lengths[] = {
      {"rotor_radius", &g.rotorRadius},     {"vane_thickness", &g.vaneThickness},
      {"tip_radius", &g.tipRadius},         {"axial_length", &g.axialLength},
      {"vane_root", &g.vaneRoot},           {"slot_bottom", &g.slotBottom},
      {"slot_half_width", &g.slotHalfWidth}};
  std::set<std::string> known;
  for (const auto& [key, value] : lengths) known.insert(key);
  const json& m = r.section(root, "machine", "must be an object", known);
  // The lengths are stored as written, with no scaling, since they are in plug-in units already.
  // Only presence and sign are checked here, not how the lengths relate to one another.
  for (const auto& [key, value] : lengths) {
    const std::string path = std::string("machine.") + key;
    if (!m.contains(key)) r.fail(path, "is missing");
    *value = r.number(m[key], path);
    if (!(*value > 0)) r.fail(path, "must be greater than 0");
  }
  return g;
}

}  // namespace

// fileName is used for messages only; nothing is opened here.
Settings parseSettings(const std::string& text, const std::string& fileName) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers beyond the range of a double.
    // The parser's message ends with the text it last read, which may be long.
    throw std::runtime_error(fileName + ": not valid JSON: " + excerpt(e.what(), 200));
  }
  // The parser keeps the last of two values for one key; a file that gives one twice says two things.
  if (const auto repeated = firstRepeatedKey(text))
    throw std::runtime_error(fileName + ": line " + std::to_string(repeated->line) + ": \"" +
                             excerpt(repeated->key, 40) + "\" is given twice; give each setting once");
  const Reader r(fileName);
  if (!root.is_object()) throw std::runtime_error(fileName + ": must hold a JSON object");
  // A new top-level setting must be added to this list, or files that use it are refused.
  r.onlyKeys(
      root, "",
      {"time_step", "steps", "moving", "rotating", "field", "frame_every", "frames", "frame_format",
       "pictures", "tables", "plugin_console", "machine", "unit", "rpm", "direction", "scale", "vanes"});

  Settings s;
  readTiming(root, r, s);
  readOutputs(root, r, s);
  readBoundaries(root, r, s);
  readSimilarity(root, r, s.similarity);
  // The sections are optional, but Reader::section needs its key to exist, hence the tests.
  // Without "machine" the optional stays empty, which the check below relies on.
  if (root.contains("field")) readField(root, r, s.field);
  if (root.contains("machine")) s.machine = readMachine(root, r);
  if (root.contains("vanes")) readVanes(root, r, s.vanes);
  if (s.field.kind == FieldSettings::Kind::Chambers && !s.machine)
    r.fail("field.kind", "\"chambers\" needs the machine the case was generated from (section \"machine\")");
  return s;
}

// The size limit is passed to the reading, so it applies before any parsing.
Settings readSettings(const std::filesystem::path& path) {
  return parseSettings(readWholeFile(path, kMostSettingsBytes), path.string());
}

// Defaults are written out too; only an absent discharge port and an absent machine are left out.
// Nothing is checked: a Settings whose timeStep is still 0 gives text that parseSettings refuses.
std::string settingsText(const Settings& s) {
  json root;
  root["time_step"] = s.timeStep;
  root["steps"] = s.steps;
  root["unit"] = unitName(s.similarity.unit);
  root["rpm"] = s.similarity.rpm;
  root["direction"] = directionName(s.similarity.direction);
  root["scale"] = s.similarity.scale;
  root["moving"] = s.moving;
  root["rotating"] = s.rotating;
  root["frame_every"] = s.frameEvery;
  root["frames"] = s.frames == Settings::Frames::All    ? "all"
                   : s.frames == Settings::Frames::None ? "none"
                                                        : "moving";
  root["frame_format"] = s.asciiFrames ? "ascii" : "binary";
  root["pictures"] = s.pictures;
  root["tables"] = s.tables;
  root["plugin_console"] = s.pluginConsole;
  // The JSON library makes an object of a braced list whose items are all pairs starting with a
  // text, and an array of other lists. So this becomes an object, while the gradient and the two
  // port angles below become arrays, as readField expects.
  root["field"] = {{"name", s.field.name},
                   {"kind", s.field.kind == FieldSettings::Kind::Chambers ? "chambers" : "linear"},
                   {"reference", s.field.reference},
                   {"gradient", {s.field.gradient.x, s.field.gradient.y, s.field.gradient.z}},
                   {"suction", s.field.suction},
                   {"discharge", s.field.discharge}};
  if (s.field.dischargePort)
    root["field"]["discharge_port"] = {s.field.dischargePort->fromDegrees, s.field.dischargePort->toDegrees};
  const VaneSettings& v = s.vanes;
  root["vanes"] = {
      {"density", v.density}, {"tip_friction", v.tipFriction}, {"slot_friction", v.slotFriction}};
  // Each branch is wrapped in json because the branches of a conditional need one common type, and
  // here one is a number and the others are texts.
  root["vanes"]["back_pressure"] = v.back == VaneSettings::Back::Value     ? json(v.backValue)
                                   : v.back == VaneSettings::Back::Suction ? json("suction")
                                                                           : json("discharge");
  if (s.machine) {
    const MachineGeometry& g = *s.machine;
    root["machine"] = {{"rotor_radius", g.rotorRadius},     {"vane_thickness", g.vaneThickness},
                       {"tip_radius", g.tipRadius},         {"axial_length", g.axialLength},
                       {"vane_root", g.vaneRoot},           {"slot_bottom", g.slotBottom},
                       {"slot_half_width", g.slotHalfWidth}};
  }
  // Indented by two spaces, with the keys in alphabetical order rather than the order assigned
  // above. Finite doubles are written with enough digits to read back as the same value; a NaN or
  // infinity would be written as null, which Reader::number refuses.
  return root.dump(2) + "\n";
}
