#pragma once
// The readers and writers of the raw formats (bw, pix, dpix) and of PPM, and the stream and
// byte helpers they share; reached through icv_read, icv_read_mem, icv_write and icv_write_mem.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <icv/image.h>

namespace icv {

icv_image *bw_read(FILE *fp, size_t width, size_t height);
icv_image *bw_read_mem(const uint8_t *data, size_t size, size_t width, size_t height);
int bw_write(const icv_image *bif, FILE *fp);
int bw_write_mem(const icv_image *bif, uint8_t **data, size_t *size);

icv_image *pix_read(FILE *fp, size_t width, size_t height);
icv_image *pix_read_mem(const uint8_t *data, size_t size, size_t width, size_t height);
int pix_write_mem(const icv_image *bif, uint8_t **data, size_t *size);

icv_image *dpix_read(FILE *fp, size_t width, size_t height);
icv_image *dpix_read_mem(const uint8_t *data, size_t size, size_t width, size_t height);
int dpix_write(const icv_image *bif, FILE *fp);
int dpix_write_mem(const icv_image *bif, uint8_t **data, size_t *size);

icv_image *ppm_read(FILE *fp);
icv_image *ppm_read_mem(const uint8_t *data, size_t size);
int ppm_write(const icv_image *bif, FILE *fp);
int ppm_write_mem(const icv_image *bif, uint8_t **data, size_t *size);

// Reads up to `want` bytes (SIZE_MAX: to the end of the stream) into a new buffer from
// zu_malloc, grown as data arrives so that a short stream never costs the size it claims.
// Returns the count read; *out is null when it is 0.
size_t read_stream(FILE *fp, size_t want, uint8_t **out);

// The copy a writer works on: icv_image_convert to one grey channel (`gray`) or three RGB
// channels. A failed conversion logs the writer's message ("<writer> : Color Space conflict",
// or the channel count conflict) and gives null.
icv_image *writer_copy(const icv_image *bif, bool gray, const char *writer);

// The bytes a writer stores: those of icv_data2uchar after icv_image_convert to one grey
// channel (`gray`) or three RGB channels. A failed conversion logs the writer's message
// ("<writer> : Color Space conflict", or the channel count conflict) and gives null.
// `*count` receives width x height x channels.
uint8_t *writer_bytes(const icv_image *bif, bool gray, const char *writer, size_t *count);

// Writes the writer bytes of the image (as writer_bytes) to the stream in one fwrite; a short
// count logs `short_write`. 0, or 1.
int write_writer_bytes(const icv_image *bif, FILE *fp, bool gray, const char *writer,
                       const char *short_write);

// Hands the writer bytes over as the memory writer's buffer (a zu_malloc block of exactly the
// file's bytes). 0, or 1.
int writer_bytes_to_buffer(const icv_image *bif, bool gray, const char *writer, uint8_t **data,
                           size_t *size);

// Range normalisation of a dpix image: samples outside 0..1 are mapped linearly so that the
// smallest becomes 0 and the largest 1; a range too small to stretch is clamped instead.
void dpix_normalize(icv_image *bif);

}  // namespace icv
