#pragma once
// Symbol visibility for the Tcl binding: everything not marked RIRAVU_EXPORT stays private.
#include <zu/export.h>

#define RIRAVU_EXPORT __attribute__((visibility("default")))
