#include "host/CommandLineHints.h"

#include <CLI/CLI.hpp>
#include <cctype>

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
