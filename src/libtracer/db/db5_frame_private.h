#pragma once
// Building a v5 object around a body written in place; not part of the library's API.

#include <stddef.h>
#include <zu/external.h>

// Where the body of an object being framed goes, and what closing it needs.
struct db5_frame {
    unsigned char *body;
    size_t blen;
    unsigned char *length_field;
    int h_width;
};

// Allocates an object for a body of blen bytes and writes its header, name and attributes, as
// db5_export_object3 lays them out; returns where the body's blen bytes go.
unsigned char *db5_frame_object(struct db5_frame *frame, struct zu_external *out, int dli,
                                const char *name, unsigned char hidden,
                                const struct zu_external *attrib, size_t blen, int major,
                                int minor, int a_zzz, int b_zzz);

// Once the body is written: pads the object, ends it with magic2 and records its length.
void db5_frame_close(const struct db5_frame *frame, struct zu_external *out);
