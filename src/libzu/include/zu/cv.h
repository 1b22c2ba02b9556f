#pragma once
// Numeric data conversion: arrays of integers and doubles between storage formats and byte orders.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

// Fields and flags of a conversion cookie.
#define ZU_CV_COOKIE_CHANNELS 0x00FF  // channel count, 1 to 255
#define ZU_CV_COOKIE_HOST 0x0100      // set: host byte order; clear: network byte order
#define ZU_CV_COOKIE_SIGNED 0x0200    // set: signed integers; clear: unsigned
#define ZU_CV_COOKIE_TYPE 0x1C00      // item type (one of the ZU_CV_TYPE_* values)
#define ZU_CV_COOKIE_FLAG_N 0x2000    // set by the suffix letter N
#define ZU_CV_COOKIE_FLAG_L 0x4000    // set by the suffix letter L

// Item types: values of the ZU_CV_COOKIE_TYPE field.
#define ZU_CV_TYPE_8 0x0400       // 8-bit integer
#define ZU_CV_TYPE_16 0x0800      // 16-bit integer
#define ZU_CV_TYPE_32 0x0C00      // 32-bit integer
#define ZU_CV_TYPE_64 0x1000      // 64-bit integer
#define ZU_CV_TYPE_DOUBLE 0x1400  // IEEE 754 double

ZU_EXTERN_C_BEGIN

// Packs a format text such as "nus" or "hd" into a conversion cookie; 0 for an invalid text.
ZU_EXPORT int zu_cv_cookie(const char *in);

// The cookie in canonical form (8-bit items become host order); 0 for an invalid item type.
ZU_EXPORT int zu_cv_optimize(int cookie);

// Size in bytes of one item of the cookie's type; 0 for an invalid type.
ZU_EXPORT size_t zu_cv_itemlen(int cookie);

// Converts up to `count` items from the input format to the output format; returns the number
// converted (fewer when `size` bytes of output cannot hold them all, 0 on invalid cookies).
ZU_EXPORT size_t zu_cv_w_cookie(void *out, int outcookie, size_t size, const void *in,
                                int incookie, size_t count);

// zu_cv_w_cookie with both cookies made from format texts by zu_cv_cookie.
ZU_EXPORT size_t zu_cv(void *out, const char *outfmt, size_t size, const void *in,
                       const char *infmt, size_t count);

// 2-byte network items to host signed 16-bit integers; returns the count capped at size / 2.
ZU_EXPORT size_t zu_cv_ntohss(int16_t *out, size_t size, const void *in, size_t count);

// 2-byte network items to host unsigned 16-bit integers; returns the count capped at size / 2.
ZU_EXPORT size_t zu_cv_ntohus(uint16_t *out, size_t size, const void *in, size_t count);

// 4-byte network items to sign-extended host 64-bit integers; returns the count capped at size / 8.
ZU_EXPORT size_t zu_cv_ntohsl(int64_t *out, size_t size, const void *in, size_t count);

// 4-byte network items to zero-extended host 64-bit integers; returns the count capped at size / 8.
ZU_EXPORT size_t zu_cv_ntohul(uint64_t *out, size_t size, const void *in, size_t count);

// Host signed 16-bit integers to 2-byte network items; returns the count capped at size / 2.
ZU_EXPORT size_t zu_cv_htonss(void *out, size_t size, const int16_t *in, size_t count);

// Host unsigned 16-bit integers to 2-byte network items; returns the count capped at size / 2.
ZU_EXPORT size_t zu_cv_htonus(void *out, size_t size, const uint16_t *in, size_t count);

// Low 32 bits of host signed 64-bit integers to 4-byte network items; count capped at size / 4.
ZU_EXPORT size_t zu_cv_htonsl(void *out, size_t size, const int64_t *in, size_t count);

// Low 32 bits of host unsigned 64-bit integers to 4-byte network items; count capped at size / 4.
ZU_EXPORT size_t zu_cv_htonul(void *out, size_t size, const uint64_t *in, size_t count);

ZU_EXTERN_C_END
