/*
 * Joins its arguments into glibc's assert wording, so that death tests can search for it.
 */
#include "Globals.h"

std::string diagnostic(const std::string& file, unsigned line, const std::string& function,
                       const std::string& condition) {
  return file + ":" + std::to_string(line) + ": " + function + ": Assertion `" + condition + "' failed.";
}
