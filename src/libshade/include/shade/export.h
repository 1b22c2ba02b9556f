#pragma once
// Symbol visibility for libshade: everything not marked SH_EXPORT stays private.
#include <zu/export.h>

#define SH_EXPORT __attribute__((visibility("default")))
