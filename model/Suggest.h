// "Did you mean": the known name a mistyped one most likely stands for, so that a message refusing a
// misspelt option, command or setting can name the right one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Edits that turn a into b: characters inserted, deleted, replaced, or two neighbours swapped (the optimal
// string alignment distance), letters compared without regard to case.
std::size_t editDistance(std::string_view a, std::string_view b);

// The known name nearest to word, when it is near enough to be what was meant: at most 2 edits, or a third
// of the word's length for a long word, and fewer edits than the word has characters. The first of several
// equally near; none for a word that is itself known.
std::optional<std::string> closestName(std::string_view word, const std::vector<std::string>& known);
