// What fsi-host says of a command line that names something it does not know: a command or an option
// near one it has ("did you mean"), or a file of a case where the case's folder belongs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// The first word of args (the command line without the program) that is neither a command nor an option
// of the command it follows, or of fsi-host itself, when a known one lies near it: "unknown option
// --thicknes; did you mean --thickness?", "unknown command genrate; did you mean generate?". None when
// every word is known or the first unknown one is near nothing: the parser's own message then stands.
std::optional<std::string> nearMiss(const CLI::App& app, const std::vector<std::string>& args);

// For a case argument that is no folder but a file in one that holds a case (settings.json, mesh.ply,
// mesh.stl or a file of its outputs): "demo/settings.json is a file of a case; give the case's folder:
// fsi-host check demo", for the command given. None for anything else, which the case's loading then judges.
std::optional<std::string> caseFileGiven(const std::filesystem::path& given, const std::string& command);
