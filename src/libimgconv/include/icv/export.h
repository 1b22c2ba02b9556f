#pragma once
// Symbol visibility for the image library: everything not marked ICV_EXPORT stays private.
#include <zu/export.h>

#define ICV_EXPORT __attribute__((visibility("default")))
