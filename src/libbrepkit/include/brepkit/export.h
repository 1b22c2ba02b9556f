#pragma once
// Symbol visibility for libbrepkit: everything not marked BK_EXPORT stays private.
#define BK_EXPORT __attribute__((visibility("default")))
