#pragma once
// Symbol visibility for libscenery: everything not marked SCENERY_EXPORT stays private.
#include <zu/export.h>

#define SCENERY_EXPORT __attribute__((visibility("default")))
