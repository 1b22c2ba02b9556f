#pragma once
// Symbol visibility for libgeocmd: everything not marked GED_EXPORT stays private.
#include <zu/export.h>

#define GED_EXPORT __attribute__((visibility("default")))
