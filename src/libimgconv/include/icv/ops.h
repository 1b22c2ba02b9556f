#pragma once
// Operations that change the form of an image rather than its file format: text drawings,
// crops, rotation of raw pixel files, resizing and named picture sizes.

#include <stddef.h>
#include <stdint.h>

#include <icv/image.h>

/** Options of icv_ascii_art. */
typedef struct icv_ascii_art_options {
    int32_t colorize;   /**< non-zero: 24-bit foreground colour escapes (3 or more channels) */
    int32_t invert;     /**< non-zero: bright pixels get the light characters */
    double brightness;  /**< factor applied to the luminance */
} icv_ascii_art_options;

/** Resize methods of icv_resize. */
typedef enum {
    ICV_RESIZE_UNDERSAMPLE = 0,  /**< keep every factor-th pixel */
    ICV_RESIZE_SHRINK = 1,       /**< average factor x factor blocks */
    ICV_RESIZE_NINTERP = 2,      /**< nearest neighbour to width x height */
    ICV_RESIZE_BINTERP = 3       /**< bilinear to width x height */
} ICV_RESIZE_METHOD;

ZU_EXTERN_C_BEGIN

/** The picture as text, top row first, one character a pixel (zu_free); null for a null image. */
ICV_EXPORT char *icv_ascii_art(const icv_image *img, const icv_ascii_art_options *opts);
/** Cuts the rectangle at column x, row y (from the bottom) out of the image; 0, or -1. */
ICV_EXPORT int icv_crop_rect(icv_image *img, unsigned int x, unsigned int y, unsigned int width,
                             unsigned int height);
/** As icv_crop_rect; a failed cut ends the process with status 1. */
ICV_EXPORT int icv_rect(icv_image *img, unsigned int x, unsigned int y, unsigned int width,
                        unsigned int height);
/** Resamples the quadrilateral of the four corners into rows x cols pixels; 0, or -1. */
ICV_EXPORT int icv_crop(icv_image *img, unsigned int ulx, unsigned int uly, unsigned int urx,
                        unsigned int ury, unsigned int lrx, unsigned int lry, unsigned int llx,
                        unsigned int lly, unsigned int rows, unsigned int cols);

/** Rotates, mirrors and flips a raw pixel file like a command-line program; its exit status. */
ICV_EXPORT int icv_rot(int argc, const char **argv);
/** Resizes the image in place by one of the ICV_RESIZE_METHOD methods; 0, or -1. */
ICV_EXPORT int icv_resize(icv_image *bif, ICV_RESIZE_METHOD method, size_t out_width,
                          size_t out_height, size_t factor);
/** Width and height from a named size, a resolution and/or a data length; 1 when found. */
ICV_EXPORT int icv_image_size(const char *name, size_t dpi, size_t data_size, int format,
                              size_t *widthp, size_t *heightp);

ZU_EXTERN_C_END
