#include "contract.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace contract {

void fail(const Site& site) {
#ifdef FSI_FUZZ
  throw Stop{&site};
#else
  // The same text and the same end as a failed assert, but independent of NDEBUG.
  const char* program = program_invocation_short_name;
  std::fflush(stdout);
  std::fprintf(stderr, "%s%s%s:%u: %s: Assertion `%s' failed.\n", program, program[0] ? ": " : "", site.file,
               site.line, site.function, site.condition);
  std::fflush(stderr);
  std::abort();
#endif
}

}  // namespace contract
