// Contract checks on what the host hands the library.
//
// A breach stops the process with the standard assertion diagnostic, in every build type. The texts
// (condition, file, line, function) are fixed: users and their scripts match these diagnostics, so they
// must not move when our sources do. Internal invariants (our own bugs) use a plain assert instead.
#pragma once

namespace contract {

// One check: what the diagnostic says when the condition fails.
struct Site {
  const char* condition;
  const char* file;
  unsigned line;
  const char* function;
};

// Prints "<program>: <file>:<line>: <function>: Assertion `<condition>' failed." on the standard error
// stream and ends the process. In fuzz builds it throws Stop instead, silently.
[[noreturn]] void fail(const Site& site);

#ifdef FSI_FUZZ
// A defined stop in a fuzz build: the call ends at the check, and only the fuzz harness catches it, so that
// the fuzzer tells a breach the library detects from one it does not (out of bounds, overflow, hang, leak).
// Never defined in a build the host loads.
struct Stop {
  const Site* site;
};
#endif

inline void require(bool ok, const Site& site) {
  if (!ok) [[unlikely]]
    fail(site);
}

inline constexpr const char* kEntryFile = "fsi_user_defined_functions.cpp";
inline constexpr const char* kProjectDataFile = "ProjectData.h";

inline constexpr const char* kInitializeBoundary =
    "void zarno_udf_fsi_initialize_boundary(int, char *, unsigned long, unsigned long, int &)";
inline constexpr const char* kGetUpdatedVertices =
    "void zarno_udf_fsi_get_updated_vertices(unsigned long, double, unsigned long *, double *, double *, "
    "double *, double *, double *, double *, int &, int &)";

}  // namespace contract
