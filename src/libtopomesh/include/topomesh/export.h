#pragma once
// Symbol visibility for libtopomesh: everything not marked NMG_EXPORT stays private.
#include <zu/export.h>

#define NMG_EXPORT __attribute__((visibility("default")))
