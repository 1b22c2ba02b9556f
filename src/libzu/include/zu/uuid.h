#pragma once
// Universally unique identifiers: random (version 4) and name-based SHA-1 (version 5) ones, their
// order, and their 36-character text form.

#include <stddef.h>
#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Bytes in a UUID.
#define ZU_UUID_BYTES 16

// Bytes of a buffer that holds the text form of a UUID, the terminator included.
#define ZU_UUID_TEXT_BYTES 37

// Fills uuid with a random UUID (returns 4) when nbytes is 0 or bytes is null, else with the
// name-based UUID of the namespace ns and the bytes (returns 5).
ZU_EXPORT int zu_uuid_create(uint8_t uuid[16], size_t nbytes, const uint8_t *bytes,
                             const uint8_t ns[16]);

// Compares two UUIDs as unsigned big-endian numbers (a null one sorts first): -1, 0 or 1.
ZU_EXPORT int zu_uuid_compare(const void *uuid_left, const void *uuid_right);

// Writes the uppercase text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" into cp; returns 0.
ZU_EXPORT int zu_uuid_encode(const uint8_t uuid[16], char cp[37]);

// Reads 32 hexadecimal digits (other characters skipped) into uuid: 0, 1 for a null text, 2 for
// bad text.
ZU_EXPORT int zu_uuid_decode(const char *cp, uint8_t uuid[16]);

ZU_EXTERN_C_END
