#pragma once
// Shared by the sources of the fast triangulator.
#include <nurbsolid/fast_cdt.h>

/// Reports a failed internal check on the standard error stream ("Assertion failed", then ": "
/// and the message when there is one); the caller decides whether the run goes on.
void fastcdt_assert_failed(const char *message);
