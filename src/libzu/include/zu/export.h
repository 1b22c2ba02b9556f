#pragma once
// Symbol visibility for the utility library: everything not marked ZU_EXPORT stays private.

#define ZU_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#  define ZU_EXTERN_C_BEGIN extern "C" {
#  define ZU_EXTERN_C_END }
#else
#  define ZU_EXTERN_C_BEGIN
#  define ZU_EXTERN_C_END
#endif

#if defined(__GNUC__)
#  define ZU_NORETURN __attribute__((noreturn))
#else
#  define ZU_NORETURN
#endif
