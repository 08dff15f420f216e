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
