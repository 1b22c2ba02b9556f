#pragma once
// Symbol visibility for libzv: everything not marked ZV_EXPORT stays private.
#include <zu/export.h>

#define ZV_EXPORT __attribute__((visibility("default")))
