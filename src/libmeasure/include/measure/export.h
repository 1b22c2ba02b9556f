#pragma once
// Symbol visibility for libmeasure: everything not marked MEASURE_EXPORT stays private.
#include <zu/export.h>

#define MEASURE_EXPORT __attribute__((visibility("default")))
