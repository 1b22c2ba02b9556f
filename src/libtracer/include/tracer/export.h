#pragma once
// Symbol visibility for libtracer: everything not marked RT_EXPORT stays private.
#include <zu/export.h>

#define RT_EXPORT __attribute__((visibility("default")))
