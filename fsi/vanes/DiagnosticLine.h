// One line of the vane and solver diagnostics, for the files of this folder only.
#pragma once

#include <iostream>
#include <locale>
#include <sstream>

// Collects the pieces of one line in the stream's default number format (six significant digits, "." as
// the decimal point), whatever the host has done to std::cout's format or the global locale, and writes
// the line to standard output with an end of line and a flush when it goes out of scope. Pieces that come
// as text must be just as locale-free: a vector goes in as dvec4Text, never as glm::to_string, whose
// printf takes the C locale's decimal point.
class DiagnosticLine {
 public:
  DiagnosticLine() { text_.imbue(std::locale::classic()); }
  ~DiagnosticLine() { std::cout << text_.str() << std::endl; }
  DiagnosticLine(const DiagnosticLine&) = delete;
  DiagnosticLine& operator=(const DiagnosticLine&) = delete;

  template <typename T>
  DiagnosticLine& operator<<(const T& piece) {
    text_ << piece;
    return *this;
  }

 private:
  std::ostringstream text_;
};
