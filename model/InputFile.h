// The case's input files as the host opens them: a folder, named pipe or device where a file belongs is
// refused by name before anything opens it, since opening a named pipe blocks until someone writes to it
// and a device may never end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// True for a regular file (or a link to one), false when nothing is there. Throws std::runtime_error,
// naming the path and what it is, for anything else; only asks the file system, never opens the path.
bool isRegularFile(const std::filesystem::path& path);

// The whole content of a regular file of at most mostBytes. Throws std::runtime_error naming the path when
// it is missing, not a regular file, larger, or unreadable.
std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t mostBytes);

// Messages quote at most this much of a case file's text: a binary file read as text has no line ends to
// stop at, and a settings string may be a megabyte long.
inline constexpr std::size_t kExcerpt = 40;

// A short, printable excerpt of text from a case file: its first kExcerpt bytes, those outside printable
// ASCII as \xNN, and "..." when there is more.
std::string excerpt(std::string_view text);
