#pragma once
// The records of the 24-bit X framebuffer "/dev/X" and its rendering: the per-framebuffer
// `xinfo`, the state bits, and the placement, conversion and dither-table operations that turn
// the 24-bit backing store into the window's picture for any visual.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <display/fb.h>

#include <cstdint>

/** Type magic of the "/dev/X" framebuffer. */
#define FB_X24_MAGIC 0x58324642U

/* xi_flags bits: the low three bits are the visual kind. */
#define FLG_VMASK 0x07
#define FLG_VD24 0x01  /* 24-bit DirectColor */
#define FLG_VT24 0x02  /* 24-bit TrueColor */
#define FLG_VD16 0x03  /* 16-bit DirectColor */
#define FLG_VT16 0x04  /* 16-bit TrueColor */
#define FLG_VP8 0x05   /* 8-bit PseudoColor */
#define FLG_VS8 0x06   /* 8-bit StaticGray */
#define FLG_VG8 0x07   /* 8-bit GrayScale */
#define FLG_VS1 0x08   /* 1-bit StaticGray */
#define FLG_LINCMAP 0x10
#define FLG_XCMAP 0x20
#define FLG_INIT 0x40

/* xi_mode bits. */
#define MODE1_MASK 0x2
#define MODE1_LINGERING 0x2
#define MODEV_MASK 0xE
#define MODE10_SHARED 0x400
#define MODE11_ZAP 0x800

/* Repaint modes. */
#define BLIT_DISP 0x1
#define BLIT_PZ 0x2
#define BLIT_RESIZE 0x4

/** One open "/dev/X" framebuffer. */
struct xinfo {
    Display *xi_display;
    Drawable xi_window;
    int xi_screen;
    Visual *xi_visual;
    XVisualInfo xi_visinfo;
    int xi_depth;
    GC xi_draw_gc;
    GC xi_clear_gc;
    Region xi_region;
    int xi_use_region;
    Colormap xi_cmap;
    XImage *xi_image;
    Window xi_cursor_parent;
    Window xi_cursor_win;
    unsigned long xi_white;
    unsigned long xi_black;
    unsigned char *xi_store;
    unsigned char *xi_imgbuf;
    unsigned long xi_mode;
    unsigned long xi_flags;
    fb_colormap *xi_usermap;
    unsigned char xi_map_r[256];
    unsigned char xi_map_b[256];
    unsigned char xi_map_g[256];
    unsigned char *xi_dither_r;
    unsigned char *xi_dither_g;
    unsigned char *xi_dither_b;
    int xi_ncolors;
    int xi_base;
    int xi_img_width;
    int xi_img_height;
    int xi_img_left, xi_img_bottom, xi_img_right, xi_img_top;
    int xi_left_w, xi_right_w, xi_bottom_h, xi_top_h;
    int xi_xwidth, xi_xheight;
    int xi_win_left, xi_win_right, xi_win_top, xi_win_bottom;

    // Beyond the published fields: the backing store block (size and whether it is the shared
    // file's mapping), and, over an "X" display's 8-bit PseudoColor map, the display's own
    // colour cube at pixel 40 in place of this framebuffer's dithered one.
    unsigned char *xi_mem;
    size_t xi_mem_size;
    int xi_mem_shared;
    int xi_dm_cube;
};

namespace x24 {

/// Recomputes the placement fields from the window size, the zoom and the centre.
void update_position(xinfo *xi, int xzoom, int yzoom, int xcenter, int ycenter);

/// Converts the image rectangle (x, y, w, h) into `xi_image` and, with a server, puts it to
/// the window (mode BLIT_DISP) and clears what the previous picture covered (BLIT_PZ).
void blit(xinfo *xi, int xzoom, int yzoom, int x, int y, int w, int h, int mode);

/// Fills the three PseudoColor dither tables (16384 bytes each).
void make_dither_tables(unsigned char *r, unsigned char *g, unsigned char *b);

/// The grey of a colour on the 8-bit grey visuals.
unsigned grey_of(unsigned r, unsigned g, unsigned b);

/// One option letter of the device name.
struct ModeOption {
    char letter;
    unsigned long mask;
    unsigned long value;
    const char *help;
};
extern const ModeOption kModeOptions[10];

/// The mode bits of a device name ("/dev/X" and option letters, or digits); `unknown` (may be
/// null) hears of every character that is neither a letter of the table, a digit nor '-'.
unsigned long parse_mode(const char *name, void (*unknown)(char c));

/// The pixel of the "X" display's colour cube nearest to a colour (pixel 40 + 36r + 6g + b).
unsigned long dm_cube_pixel(unsigned r, unsigned g, unsigned b);

}  // namespace x24
