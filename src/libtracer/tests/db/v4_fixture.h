#pragma once
// Hand-written records of the older 128-byte-record database format, for the tests.

#include <string.h>

#include <string>
#include <vector>

#include "db_fixture.h"

// One zeroed record with its kind letter and, when given, the name field.
inline Bytes v4_rec(char kind, const char *name = nullptr) {
    Bytes r(128, 0);
    r[0] = (uint8_t)kind;
    if (name) memcpy(&r[2], name, strnlen(name, 16));
    return r;
}

inline Bytes v4_ident(int units, const char *title) {
    Bytes r = v4_rec('I');
    r[1] = (uint8_t)units;
    memcpy(&r[2], "v4", 2);
    memcpy(&r[8], title, strnlen(title, 71));
    return r;
}

inline void put_i16(Bytes &r, size_t off, int16_t v) {
    memcpy(&r[off], &v, 2);
}

inline void put_be32(Bytes &r, size_t off, uint32_t v) {
    r[off] = (uint8_t)(v >> 24);
    r[off + 1] = (uint8_t)(v >> 16);
    r[off + 2] = (uint8_t)(v >> 8);
    r[off + 3] = (uint8_t)v;
}

// A combination record: flag byte ' ', 'R', 'P' or 'V' and, for regions, the four numbers.
inline Bytes v4_comb(const char *name, char flag, int16_t id = 0, int16_t air = 0,
                     int16_t mater = 0, int16_t los = 0) {
    Bytes r = v4_rec('C', name);
    r[1] = (uint8_t)flag;
    put_i16(r, 18, id);
    put_i16(r, 20, air);
    put_i16(r, 26, mater);
    put_i16(r, 28, los);
    return r;
}

// A member record with its relation and a row-major matrix (the identity when none is given).
inline Bytes v4_member(char rel, const char *name, const float *mat = nullptr) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Bytes r = v4_rec('M');
    r[1] = (uint8_t)rel;
    memcpy(&r[18], name, strnlen(name, 16));
    memcpy(&r[36], mat ? mat : kIdentity, 64);
    return r;
}

// The same member record with every matrix float byte-reversed, as another machine wrote it.
inline Bytes byte_reversed_matrix(Bytes r) {
    for (size_t k = 0; k < 16; k++) {
        uint8_t *p = &r[36 + 4 * k];
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
    return r;
}

inline std::string field(const Bytes &b, size_t off, size_t n) {
    std::string s(reinterpret_cast<const char *>(&b[off]), n);
    return s.substr(0, s.find('\0'));
}
