// UUIDs: random ones from the system generator, name-based ones through SHA-1, order and text.

#include <stdio.h>
#include <string.h>
#include <uuid/uuid.h>
#include <zu/scan.h>
#include <zu/uuid.h>

#include "sha1.h"

namespace {

bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

int zu_uuid_create(uint8_t uuid[16], size_t nbytes, const uint8_t *bytes, const uint8_t ns[16]) {
    memset(uuid, 0, ZU_UUID_BYTES);
    if (nbytes == 0 || !bytes) {
        uuid_t random_uuid;
        uuid_generate(random_uuid);
        memcpy(uuid, random_uuid, ZU_UUID_BYTES);
        return 4;
    }

    zu::Sha1 sha;
    sha.update(ns, ZU_UUID_BYTES);
    sha.update(bytes, nbytes);
    uint8_t digest[20];
    sha.finish(digest);
    memcpy(uuid, digest, ZU_UUID_BYTES);
    uuid[6] = (uint8_t)((digest[6] & 0x0F) | 0x50);  // version 5
    uuid[8] = (uint8_t)((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return 5;
}

int zu_uuid_compare(const void *uuid_left, const void *uuid_right) {
    if (!uuid_left && !uuid_right) return 0;
    if (!uuid_left) return -1;
    if (!uuid_right) return 1;
    const int c = memcmp(uuid_left, uuid_right, ZU_UUID_BYTES);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int zu_uuid_encode(const uint8_t uuid[16], char cp[37]) {
    snprintf(cp, ZU_UUID_TEXT_BYTES,
             "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", uuid[0],
             uuid[1], uuid[2], uuid[3], uuid[4], uuid[5], uuid[6], uuid[7], uuid[8], uuid[9],
             uuid[10], uuid[11], uuid[12], uuid[13], uuid[14], uuid[15]);
    return 0;
}

int zu_uuid_decode(const char *cp, uint8_t uuid[16]) {
    if (!cp) return 1;
    if (!*cp) return 2;

    // Exactly 32 digits, and every run of digits of even length: a run of odd length would make
    // a byte of a single digit and more than 16 bytes in all, so such text is refused whole.
    size_t digits = 0;
    size_t run = 0;
    for (const unsigned char *p = (const unsigned char *)cp;; p++) {
        if (*p && is_hex_digit(*p)) {
            digits++;
            run++;
            continue;
        }
        if (run % 2 != 0) return 2;
        run = 0;
        if (!*p) break;
    }
    if (digits != 32) return 2;

    size_t out = 0;
    const char *p = cp;
    while (*p && out < ZU_UUID_BYTES) {
        if (!is_hex_digit((unsigned char)*p)) {
            p++;
            continue;
        }
        unsigned int byte = 0;
        int used = 0;
        if (zu_sscanf(p, "%02X%n", &byte, &used) != 1 || used <= 0) return 2;
        uuid[out++] = (uint8_t)byte;
        p += used;
    }
    return 0;
}
