// What a JSON parser forgives and a settings file must not: a key given twice in one object, of which the
// parser silently keeps the last.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct RepeatedKey {
  std::string key;  // with the keys of the objects around it: "field.suction"
  long line = 0;    // of its second appearance, from 1
};

// The first key that appears a second time in the same object of the JSON text, if any. The text must be
// valid JSON (parse it first): this only follows its structure.
std::optional<RepeatedKey> firstRepeatedKey(std::string_view text);
