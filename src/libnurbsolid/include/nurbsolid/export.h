#pragma once
// Symbol visibility for libnurbsolid: everything not marked NS_EXPORT stays private.
#define NS_EXPORT __attribute__((visibility("default")))
