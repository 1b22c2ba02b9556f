#pragma once
// Symbol visibility for libzn: everything not marked ZN_EXPORT stays private.
#include <zu/export.h>

#define ZN_EXPORT __attribute__((visibility("default")))
