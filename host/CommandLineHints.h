// What fsi-host says of a command line that names something it does not know: a command or an option
// near one it has ("did you mean").
#pragma once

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
