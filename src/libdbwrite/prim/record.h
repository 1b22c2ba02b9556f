#pragma once
// The first step shared by every primitive writer: a zero-filled internal record with its magic.

#include <stdint.h>
#include <zu/malloc.h>

template <typename Record>
Record *new_record(uint32_t magic, const char *label) {
    Record *rec = static_cast<Record *>(zu_calloc(1, sizeof(Record), label));
    // Every record begins with its 32-bit magic number.
    *reinterpret_cast<uint32_t *>(rec) = magic;
    return rec;
}
