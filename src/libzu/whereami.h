#pragma once
// Library-internal: where the running executable and the utility library itself live, and the
// program name recorded by zu_setprogname.

#include <string>

namespace zu::whereami {

// Full path of the running executable; the recorded program name (made absolute against the
// initial working directory) when the system cannot tell; empty when neither is known.
std::string executable_path();

// The canonical form of path, or path itself when it cannot be resolved.
std::string canonical_or_same(const std::string &path);

// Full path of the loaded module (shared library or executable) that holds addr; empty when
// unknown.
std::string module_path(const void *addr);

}  // namespace zu::whereami

namespace zu::progname {

// The name recorded by zu_setprogname; empty when none is recorded.
std::string recorded();

}  // namespace zu::progname
