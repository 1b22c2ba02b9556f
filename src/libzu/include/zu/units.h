#pragma once
// Units of length, volume and mass, and human-readable large numbers.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

struct zu_structparse;
struct zu_vls;

// Flags of zu_humanize_number.
#define ZU_HUMANIZE_DECIMAL 0x01  // a scaled value below 10 shows one decimal digit
#define ZU_HUMANIZE_NOSPACE 0x02  // no space between the number and the prefix
#define ZU_HUMANIZE_BYTES 0x04    // "B" as the prefix at scale 0
#define ZU_HUMANIZE_SI 0x08       // divisor 1000, prefixes k M G T P E
#define ZU_HUMANIZE_IEC 0x10      // divisor 1024, prefixes Ki Mi Gi Ti Pi Ei

// Scale bits of zu_humanize_number (a fixed scale is 0 to 6).
#define ZU_HUMANIZE_GETSCALE 0x10   // return only the scale automatic scaling would choose
#define ZU_HUMANIZE_AUTOSCALE 0x20  // choose the scale so that the number fits the buffer

ZU_EXTERN_C_BEGIN

// Factor of a length, volume or mass unit name, or of a number-with-length-unit text that equals
// some factor; 0 when none applies.
ZU_EXPORT double zu_units_conversion(const char *str);

// Length in millimetres of a number with an optional length unit; -1 for an unknown unit.
ZU_EXPORT double zu_mm_value(const char *s);

// Structure-description hook: stores the zu_mm_value of value as a double in the entry's member.
ZU_EXPORT void zu_mm_cvt(const struct zu_structparse *sdp, const char *name, void *base,
                         const char *value, void *data);

// Canonical name of the length unit whose factor equals mm within tolerance, or null.
ZU_EXPORT const char *zu_units_string(const double mm);

// Canonical name of the length unit whose factor is nearest mm, or null for mm not above 0.
ZU_EXPORT const char *zu_nearest_units_string(const double mm);

// A new heap zu_vls listing the canonical length unit names (released with zu_vls_vlsfree).
ZU_EXPORT struct zu_vls *zu_units_strings_vls(void);

// Formats quotient for people into buf of len bytes ("1.5 kB"); the length of the whole text,
// the chosen scale (with ZU_HUMANIZE_GETSCALE), or -1.
ZU_EXPORT int zu_humanize_number(char *buf, size_t len, int64_t quotient, const char *suffix,
                                 int scale, int flags);

// Reads a number with an optional size letter (b, k, m, g) into *size; 0, or -1 with errno.
ZU_EXPORT int zu_dehumanize_number(const char *str, int64_t *size);

ZU_EXTERN_C_END
