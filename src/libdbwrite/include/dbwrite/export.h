#pragma once
// Symbol visibility for libdbwrite: everything not marked DW_EXPORT stays private.
#include <zu/export.h>

#define DW_EXPORT __attribute__((visibility("default")))
