#pragma once
// Helpers shared by the annotation sources.

#include <tracer/prim/annot.h>

namespace annot {

// Releases one segment record and what it owns; false (with a message) for an unknown kind,
// which is then left alone.
bool free_segment(void *seg);

// The printed name of a text position code, or "unknown" outside 1 to 9.
const char *position_name(int code);

}  // namespace annot
