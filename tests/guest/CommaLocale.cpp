#include "CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <stdexcept>

namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool writesDecimalComma(LocaleCall call) {
  if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) return false;
  return call == LocaleCall::C || std::use_facet<std::numpunct<char>>(std::locale()).decimal_point() == ',';
}

}  // namespace

std::string nameOf(LocaleCall call) {
  return call == LocaleCall::C ? "setlocale" : "localeGlobal";
}

CommaLocale::CommaLocale(LocaleCall call) : call_(call) {
  std::string failure;
  if (call == LocaleCall::C) {
    if (!std::setlocale(LC_ALL, kName)) failure = "cannot be set with setlocale";
  } else {
    try {
      std::locale::global(std::locale(kName));
    } catch (const std::runtime_error&) {
      failure = "cannot be made the global C++ locale";
    }
  }
  if (failure.empty() && !writesDecimalComma(call)) failure = "does not write a decimal comma";
  if (failure.empty()) return;
  restore();
  const char* path = std::getenv("LOCPATH");
  throw std::runtime_error(
      std::string(kName) + " " + failure + " (LOCPATH=" + (path ? path : "unset") +
      "); compile it with tests/guest/make-locale.sh <folder> and run with LOCPATH=<folder>");
}

CommaLocale::~CommaLocale() {
  restore();
}

void CommaLocale::restore() const {
  if (call_ == LocaleCall::C)
    std::setlocale(LC_ALL, "C");
  else
    std::locale::global(std::locale::classic());
}

#ifdef __SANITIZE_ADDRESS__
// glibc's newlocale builds its search path from LOCPATH and never frees it, one small block for every
// std::locale made from a name while LOCPATH is set; not ours to fix, and not a leak of the plug-in.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:__argz_add_sep\n";
}
#endif
