#include "host/CommandLineHints.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <system_error>

#include "model/Case.h"
#include "model/Sectors.h"
#include "model/Suggest.h"

namespace {

// An option's word, not a value: a negative number ("-1e5", "-.5") is a value.
bool isOptionWord(const std::string& word) {
  return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1])) &&
         word[1] != '.';
}

const CLI::Option* optionNamed(const std::vector<const CLI::App*>& apps, const std::string& word) {
  for (const CLI::App* app : apps)
    for (const CLI::Option* o : app->get_options())
      if (o->check_name(word)) return o;
  return nullptr;
}

// The long names a user may have meant, as written on the command line.
std::vector<std::string> longNames(const std::vector<const CLI::App*>& apps) {
  std::vector<std::string> names;
  for (const CLI::App* app : apps)
    for (const CLI::Option* o : app->get_options())
      for (const std::string& name : o->get_lnames()) names.push_back("--" + name);
  return names;
}

}  // namespace

std::optional<std::string> nearMiss(const CLI::App& app, const std::vector<std::string>& args) {
  const std::vector<const CLI::App*> commands = app.get_subcommands([](const CLI::App*) { return true; });
  // The options a word may be: fsi-host's own, and once its command is known, the command's too.
  std::vector<const CLI::App*> scope{&app};
  bool commandSeen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (isOptionWord(word)) {
      const std::string name = word.substr(0, word.find('='));
      const CLI::Option* option = optionNamed(scope, name);
      if (!option) {
        const std::optional<std::string> meant = closestName(name, longNames(scope));
        if (!meant) return std::nullopt;
        return "unknown option " + name + "; did you mean " + *meant + "?";
      }
      // The option's values follow it, unless it took its value with "=".
      if (name.size() == word.size())
        for (int n = option->get_items_expected_max();
             n > 0 && i + 1 < args.size() && !isOptionWord(args[i + 1]); --n)
          ++i;
      continue;
    }
    if (commandSeen) continue;  // the command's folder
    std::vector<std::string> names;
    for (const CLI::App* c : commands) {
      names.push_back(c->get_name());
      if (c->get_name() == word) scope.push_back(c);
    }
    if (scope.size() > 1) {
      commandSeen = true;
      continue;
    }
    const std::optional<std::string> meant = closestName(word, names);
    if (!meant) return std::nullopt;
    return "unknown command " + word + "; did you mean " + *meant + "?";
  }
  return std::nullopt;
}

std::optional<std::string> caseFileGiven(const std::filesystem::path& given, const std::string& command) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(given, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return std::nullopt;
  // The nearest folder above it, as written, that holds a case's file: the file's own, or for a file of a
  // run's outputs (CASE/output/frames/000001/vane0.0.vtp) the case's above them.
  constexpr int kLevels = 4;
  std::filesystem::path folder = given.parent_path();
  for (int level = 0; level < kLevels; ++level, folder = folder.parent_path()) {
    const std::filesystem::path shown = folder.empty() ? "." : folder;
    for (const char* name : {kSettingsFile, kPlyMeshFile, kMeshFile, machine::kProfileFile})
      if (std::filesystem::exists(shown / name, error))
        return given.string() + " is a file of a case; give the case's folder: fsi-host " + command + " " +
               shown.string();
    if (folder.empty() || folder == folder.parent_path()) break;
  }
  return std::nullopt;
}
