#pragma once
// Image files, streams and memory buffers in every format of the library. Formats are the codes
// of the utility library's image MIME enumeration (ZU_MIME_IMAGE_PIX, ZU_MIME_IMAGE_PNG, ...);
// 0 lets the file calls guess the format from the name.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <icv/image.h>
#include <zu/mime_types.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/** Reads an image file (null name: standard input); width and height 0 when unknown; or null. */
ICV_EXPORT icv_image *icv_read(const char *filename, int format, size_t width, size_t height);
/** Reads an image from a buffer that stays the caller's; the format is not guessed; or null. */
ICV_EXPORT icv_image *icv_read_mem(const uint8_t *data, size_t size, int format, size_t width,
                                   size_t height);
/** Writes an image file (null name: standard output); 0, 1 on failure, -1 for a bad image. */
ICV_EXPORT int icv_write(const icv_image *bif, const char *filename, int format);
/** Writes an image into a new buffer (zu_free) and its size; 0, 1 on failure, -1 for a bad image. */
ICV_EXPORT int icv_write_mem(const icv_image *bif, uint8_t **data, size_t *size, int format);
/** The format named by a prefix ("PNG:") or the extension of `filename`; `trimmed` gets the name to open. */
ICV_EXPORT int icv_format_from_name(const char *filename, struct zu_vls *trimmed);
/** Writes the image as pix (3 bytes a pixel, bottom row first) to the stream; 0, or 1. */
ICV_EXPORT int pix_write(const icv_image *bif, FILE *fp);

ZU_EXTERN_C_END
