#pragma once
// Network (big-endian) byte order converters and the zu_external serialised byte buffer.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/export.h>
#include <zu/magic.h>

// An owned byte buffer in network order into which objects are exported.
typedef struct zu_external {
    uint32_t ext_magic;  // ZU_EXTERNAL_MAGIC
    size_t ext_nbytes;   // number of bytes in ext_buf
    uint8_t *ext_buf;    // the buffer, owned by the record; null when it holds none
} zu_external;

ZU_EXTERN_C_BEGIN

// Writes count host doubles as 8-byte network-order values.
ZU_EXPORT void zu_cv_htond(unsigned char *out, const double *in, size_t count);

// Reads count 8-byte network-order values into host doubles.
ZU_EXPORT void zu_cv_ntohd(double *out, const unsigned char *in, size_t count);

// Writes count host floats as 4-byte network-order values.
ZU_EXPORT void zu_cv_htonf(unsigned char *out, const float *in, size_t count);

// Reads count 4-byte network-order values into host floats.
ZU_EXPORT void zu_cv_ntohf(float *out, const unsigned char *in, size_t count);

// Stores a 16-bit value most significant byte first; returns the pointer advanced by 2.
ZU_EXPORT unsigned char *zu_pshort(unsigned char *msgp, uint16_t value);

// Stores a 32-bit value most significant byte first; returns the pointer advanced by 4.
ZU_EXPORT unsigned char *zu_plong(unsigned char *msgp, uint32_t value);

// Stores a 64-bit value most significant byte first; returns the pointer advanced by 8.
ZU_EXPORT unsigned char *zu_plonglong(unsigned char *msgp, uint64_t value);

// The 16-bit value of the 2 bytes at msgp, most significant first.
ZU_EXPORT uint16_t zu_gshort(const unsigned char *msgp);

// The 32-bit value of the 4 bytes at msgp, most significant first.
ZU_EXPORT uint32_t zu_glong(const unsigned char *msgp);

// The host byte order: 1234 for little-endian, 4321 for big-endian.
ZU_EXPORT int zu_byteorder(void);

// Releases the buffer of ep (the record itself and its byte count stay).
ZU_EXPORT void zu_free_external(struct zu_external *ep);

// Makes op a deep copy of ip; whatever op held before is not freed.
ZU_EXPORT void zu_copy_external(struct zu_external *op, const struct zu_external *ip);

// Writes the bytes of ep to fp; 0 on success, -1 on failure.
ZU_EXPORT int zu_fwrite_external(FILE *fp, const struct zu_external *ep);

// Prints a labelled hexadecimal and character dump of ep to fp.
ZU_EXPORT void zu_hexdump_external(FILE *fp, const struct zu_external *ep, const char *label);

ZU_EXTERN_C_END
