#pragma once
// Library-internal: the version banner (release, title, build details) shown by zu_version and
// the crash reports.

#include <stddef.h>

namespace zu_banner {

// Writes the banner with the given title into out (size bytes); text that does not fit is cut.
// The version, time stamp, counter, user and host are fixed when the library is built.
void build(char *out, size_t size, const char *title);

}  // namespace zu_banner
