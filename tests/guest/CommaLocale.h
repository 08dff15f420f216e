// A host process's global locale with a decimal comma, set the way a C host sets it or the way a C++ host
// does.
#pragma once

#include <ostream>
#include <string>

enum class LocaleCall {
  C,    // setlocale(LC_ALL, ...): the C library's functions follow it
  Cxx,  // std::locale::global(std::locale(...)): new streams follow it, and the C locale too
};

std::string nameOf(LocaleCall call);
inline void PrintTo(LocaleCall call, std::ostream* os) {
  *os << nameOf(call);
}

// de_DE.UTF-8 as the process's global locale while the object lives, the classic locale again afterwards.
// Throws when the locale cannot be set or does not write a decimal comma: a test must not pass because its
// locale was never there.
class CommaLocale {
 public:
  explicit CommaLocale(LocaleCall call);
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

 private:
  void restore() const;

  LocaleCall call_;
};
