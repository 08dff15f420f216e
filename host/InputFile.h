// The case's input files as the host opens them: a folder, named pipe or device where a file belongs is
// refused by name before anything opens it, since opening a named pipe blocks until someone writes to it
// and a device may never end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// True for a regular file (or a link to one), false when nothing is there. Throws std::runtime_error,
// naming the path and what it is, for anything else; only asks the file system, never opens the path.
bool isRegularFile(const std::filesystem::path& path);

// The whole content of a regular file of at most mostBytes. Throws std::runtime_error naming the path when
// it is missing, not a regular file, larger, or unreadable.
std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t mostBytes);
