#pragma once
// Scanning of values out of strings: the library's sscanf with %V and bounded %s/%[.

#include <stdarg.h>
#include <stddef.h>
#include <zu/export.h>

// Floating-point type of all geometry (the numerics library declares the same type).
typedef double fastf_t;

ZU_EXTERN_C_BEGIN

// Reads values from src under fmt like sscanf; %V appends to a zu_vls, %s and %[ need a width.
ZU_EXPORT int zu_sscanf(const char *src, const char *fmt, ...);

// The va_list form of zu_sscanf.
ZU_EXPORT int zu_vsscanf(const char *src, const char *fmt, va_list ap);

// Reads up to n delimiter-separated numbers from src (standard input when null) into n fastf_t
// pointers.
ZU_EXPORT int zu_scan_fastf_t(int *consumed, const char *src, const char *delim, size_t n, ...);

ZU_EXTERN_C_END
