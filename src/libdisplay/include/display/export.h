#pragma once
// Symbol visibility for the display library: everything not marked DM_EXPORT stays private.
#include <zu/export.h>

#define DM_EXPORT __attribute__((visibility("default")))
