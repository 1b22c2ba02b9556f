#pragma once
// Bitmap fonts in the vfont format: a header, 256 glyph descriptors and a block of bitmaps.

#include <stdint.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// One glyph's descriptor, widened from the file's 10-byte form.
struct vfont_dispatch {
    uint16_t vd_addr;  /* offset of the glyph's bitmap within the bitmap block */
    int16_t vd_nbytes; /* number of bytes of the glyph's bitmap */
    int16_t vd_up;     /* extent above the origin */
    int16_t vd_down;   /* extent below the origin */
    int16_t vd_left;   /* extent left of the origin */
    int16_t vd_right;  /* extent right of the origin */
    int16_t vd_width;  /* advance width */
};

/// A loaded font: its header values, one descriptor per character code and the bitmaps it owns.
struct vfont {
    int16_t vf_maxx;  /* maximum glyph width */
    int16_t vf_maxy;  /* maximum glyph height */
    int16_t vf_xtend; /* font extent, carried unchanged */
    struct vfont_dispatch vf_dispatch[256];
    char *vf_bits; /* the bitmap block; null when the font has none */
};

/// Loads the named font (null: "nonie.r.12") from the name, the data directory or /usr/lib/vfont.
ZU_EXPORT struct vfont *vfont_get(const char *font);

/// Frees the font's bitmap block and the record; a null font is ignored.
ZU_EXPORT void vfont_free(struct vfont *font);

ZU_EXTERN_C_END
