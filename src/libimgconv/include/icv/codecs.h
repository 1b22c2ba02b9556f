#pragma once
// The PNG, JPEG and Utah RLE codecs behind icv_read, icv_read_mem, icv_write and icv_write_mem,
// on open streams and on memory buffers. Streams are neither flushed nor closed; buffers that
// the writers return are released with zu_free.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <icv/image.h>

ZU_EXTERN_C_BEGIN

/** Writes a PNG with the render information in a "Zarvik-scene" text chunk; 0, or 1. */
ICV_EXPORT int png_write(const icv_image *bif, FILE *fp);
/** Writes a PNG (no scene data) into a new buffer and its size; 0, or 1 (outputs null and 0). */
ICV_EXPORT int png_write_mem(const icv_image *bif, uint8_t **data, size_t *size);
/** Reads a PNG as 3-channel RGB with alpha composited, scene data attached; or null. */
ICV_EXPORT icv_image *png_read(FILE *fp);
/** Reads a PNG buffer keeping its grey and alpha channels; or null. */
ICV_EXPORT icv_image *png_read_mem(const uint8_t *data, size_t size);
/** Fills `info` from a scene JSON text; 1 when parsed, 0 on a parse or type error. */
ICV_EXPORT int icv_render_info_from_json(const char *json, icv_render_info *info);

/** Writes a JPEG (quality 90, no chroma subsampling); 0, or 1. */
ICV_EXPORT int jpeg_write(const icv_image *bif, FILE *fp);
/** Writes a JPEG into a new buffer and its size; 0, or 1 (outputs null and 0). */
ICV_EXPORT int jpeg_write_mem(const icv_image *bif, uint8_t **data, size_t *size);
/** Reads a JPEG as 3-channel RGB; or null. */
ICV_EXPORT icv_image *jpeg_read(FILE *fp);
/** Reads a JPEG buffer as 3-channel RGB; or null. */
ICV_EXPORT icv_image *jpeg_read_mem(const uint8_t *data, size_t size);

/** Writes a Utah RLE file at the stream's position; 0, or 1. */
ICV_EXPORT int rle_write(const icv_image *bif, FILE *fp);
/** Reads a Utah RLE file from a seekable stream; or null. */
ICV_EXPORT icv_image *rle_read(FILE *fp);
/** Writes the bytes rle_write would write into a new buffer and its length; 0, or 1. */
ICV_EXPORT int rle_write_mem(const icv_image *bif, uint8_t **data, size_t *size);
/** Reads a Utah RLE buffer (size not zero); or null. */
ICV_EXPORT icv_image *rle_read_mem(const uint8_t *data, size_t size);

ZU_EXTERN_C_END
