#pragma once
// Symbol visibility for the network package library: everything not marked PKG_EXPORT stays
// private.

#define PKG_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#  define PKG_EXTERN_C_BEGIN extern "C" {
#  define PKG_EXTERN_C_END }
#else
#  define PKG_EXTERN_C_BEGIN
#  define PKG_EXTERN_C_END
#endif
