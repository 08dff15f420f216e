/*
 * Loads input files under a byte limit and makes raw bytes printable for messages. The path's kind
 * is settled before a stream is made, and the limit is applied twice: to the reported size, then
 * to the bytes that arrive. Refusals leave as exceptions whose text starts with the path.
 */
#include "model/InputFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, const char* what) {
  throw std::runtime_error(path.string() + ": is " + what + ", not a file");
}

}  // namespace

bool isRegularFile(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload reports failure through the type instead of throwing. Links are
  // followed, so a link to a folder counts as a folder.
  const fs::file_status status = fs::status(path, error);
  switch (status.type()) {
    case fs::file_type::regular:
      return true;
    case fs::file_type::not_found:
    case fs::file_type::none:  // the file system would not say (no permission): opening it will tell
      return false;
    case fs::file_type::directory:
      refuse(path, "a folder");
    case fs::file_type::fifo:
      refuse(path, "a named pipe (FIFO)");
    case fs::file_type::block:
    case fs::file_type::character:
      refuse(path, "a device");
    case fs::file_type::socket:
      refuse(path, "a socket");
    default:
      refuse(path, "not a regular file");
  }
}

std::string readWholeFile(const std::filesystem::path& path, std::uintmax_t mostBytes) {
  if (!isRegularFile(path)) throw std::runtime_error(path.string() + ": cannot be read");
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // An early refusal only: when the size cannot be had, the bounded read below decides.
  if (!error && size > mostBytes)
    throw std::runtime_error(path.string() + ": is " + std::to_string(size) + " bytes, more than the " +
                             std::to_string(mostBytes) + " such a file may have");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot be read");
  std::string text;
  // Read at most one byte past the limit: the file may grow after its size was taken.
  text.resize(static_cast<std::size_t>(mostBytes) + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets eof and fail but not bad, so only bad means an error here;
  // gcount then gives the true length.
  if (in.bad()) throw std::runtime_error(path.string() + ": cannot be read");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > mostBytes)
    throw std::runtime_error(path.string() + ": is more than the " + std::to_string(mostBytes) +
                             " bytes such a file may have");
  return text;
}

std::string excerpt(std::string_view text) {
  std::string result;
  char hex[8];
  for (std::size_t i = 0; i < text.size() && i < kExcerpt; ++i) {
    // Unsigned, since a negative char would be widened and print as \xffffff80 rather than \x80.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      result += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      result += hex;
    }
  }
  if (text.size() > kExcerpt) result += "...";
  return result;
}
