/*
 * Scans the text once with a stack of open containers, each object holding the keys it has shown
 * so far. Strings are stepped over whole, so brackets, commas and escaped quotes inside them do
 * not count as structure.
 */
#include "model/JsonKeys.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace {

struct Container {
  bool object = false;
  // Set by '{' and by ',' in an object, cleared by a key: it tells keys from string values.
  bool expectingKey = false;
  std::string path;  // the keys that lead here, each followed by '.'
  std::set<std::string> keys;
};

}  // namespace

std::optional<RepeatedKey> firstRepeatedKey(std::string_view text) {
  std::vector<Container> open;
  std::string lastKey;
  long line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (c == '"') {
      const std::size_t begin = i;
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      if (open.empty() || !open.back().object || !open.back().expectingKey) continue;
      // Escapes spell the same key differently ("a" and "\u0061"): compare what they stand for.
      const std::string key = nlohmann::json::parse(text.substr(begin, i + 1 - begin)).get<std::string>();
      Container& object = open.back();
      object.expectingKey = false;
      if (!object.keys.insert(key).second) return RepeatedKey{object.path + key, line};
      lastKey = key;
    } else if (c == '{' || c == '[') {
      const bool inObject = !open.empty() && open.back().object;
      // In {"a":{"b":1,"b":2}} the inner path is "a." and the repeat is reported as "a.b"; an
      // object inside an array starts with an empty path.
      Container next{c == '{', c == '{', inObject ? open.back().path + lastKey + "." : std::string(), {}};
      open.push_back(std::move(next));
    } else if (c == '}' || c == ']') {
      if (!open.empty()) open.pop_back();
    } else if (c == ',' && !open.empty() && open.back().object) {
      open.back().expectingKey = true;
    }
  }
  return std::nullopt;
}
