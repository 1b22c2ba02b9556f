#pragma once
// Symbol visibility for libzg: everything not marked ZG_EXPORT stays private.
#include <zu/export.h>

#define ZG_EXPORT __attribute__((visibility("default")))
