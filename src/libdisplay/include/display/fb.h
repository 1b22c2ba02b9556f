#pragma once
// Framebuffers: the handle `fb`, the back-end record `fb_impl` (type magic, 26 operations, then
// the per-framebuffer state), colour maps, opening by device name, the generic calls, paged
// pixel I/O, the emulated operations, and image transfer to and from pix streams, images and
// PNG files.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/select.h>
#include <sys/types.h>

#include <display/export.h>
#include <zu/magic.h>

struct dm;
struct icv_image;
struct zu_vls;

ZU_EXTERN_C_BEGIN

/* FB_MAGIC (0xfbfb00fb), the magic of an open framebuffer's table, comes from the registry. */
/** Type magics of the built-in back-ends (four letters read as a big-endian word). */
#define FB_NULL_MAGIC 0x4e554642U   /* NUFB */
#define FB_DEBUG_MAGIC 0x44424642U  /* DBFB */
#define FB_DISK_MAGIC 0x44494642U   /* DIFB */
#define FB_MEMORY_MAGIC 0x4d454642U /* MEFB */
#define FB_STACK_MAGIC 0x53544642U  /* STFB */
#define FB_REMOTE_MAGIC 0x524d4642U /* RMFB */

/** A colour map: 256 entries a channel; only an entry's high byte maps pixels. */
typedef struct fb_colormap {
    unsigned short cm_red[256];
    unsigned short cm_green[256];
    unsigned short cm_blue[256];
} fb_colormap;

/** What a back-end hands out for opening a framebuffer over an existing window. */
struct fb_platform_specific {
    uint32_t magic;   /**< the back-end's type magic */
    void *data;       /**< the back-end's window data, filled by the caller */
};

struct fb_impl;

/** The handle callers hold: the framebuffer's own copy of its back-end's table. */
typedef struct fb {
    struct fb_impl *i;
} fb;

/** A framebuffer back-end: magics, 26 operations, then the per-framebuffer state. */
struct fb_impl {
    uint32_t magic;        /**< FB_MAGIC in an open framebuffer, 0 in templates */
    uint32_t type_magic;   /**< the back-end kind */

    int (*open)(struct fb *ifp, const char *file, int width, int height);
    int (*open_existing)(struct fb *ifp, int width, int height, struct fb_platform_specific *fb_p);
    int (*close_existing)(struct fb *ifp);
    struct fb_platform_specific *(*get_platform_specific)(uint32_t magic);
    void (*put_platform_specific)(struct fb_platform_specific *fb_p);
    int (*close)(struct fb *ifp);
    int (*clear)(struct fb *ifp, unsigned char *pp);
    ssize_t (*read)(struct fb *ifp, int x, int y, unsigned char *pp, size_t count);
    ssize_t (*write)(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count);
    int (*rmap)(struct fb *ifp, fb_colormap *cmap);
    int (*wmap)(struct fb *ifp, const fb_colormap *cmap);
    int (*view)(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom);
    int (*getview)(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom);
    int (*setcursor)(struct fb *ifp, const unsigned char *bits, int xbits, int ybits, int xorig,
                     int yorig);
    int (*cursor)(struct fb *ifp, int mode, int x, int y);
    int (*getcursor)(struct fb *ifp, int *mode, int *x, int *y);
    int (*readrect)(struct fb *ifp, int xmin, int ymin, int width, int height, unsigned char *pp);
    int (*writerect)(struct fb *ifp, int xmin, int ymin, int width, int height,
                     const unsigned char *pp);
    int (*bwreadrect)(struct fb *ifp, int xmin, int ymin, int width, int height,
                      unsigned char *pp);
    int (*bwwriterect)(struct fb *ifp, int xmin, int ymin, int width, int height,
                       const unsigned char *pp);
    int (*configure_window)(struct fb *ifp, int width, int height);
    int (*refresh)(struct fb *ifp, int x, int y, int w, int h);
    int (*poll)(struct fb *ifp);
    int (*flush)(struct fb *ifp);
    int (*free)(struct fb *ifp);
    int (*help)(struct fb *ifp);

    const char *type;        /**< description of the back-end */
    int max_width;           /**< largest width supported */
    int max_height;          /**< largest height supported */
    const char *name;        /**< device name */
    int width;               /**< current image width */
    int height;              /**< current image height */
    int selfd;               /**< descriptor that signals events, or -1 */
    int fd;                  /**< the back-end's descriptor, or -1 */
    int xzoom, yzoom;        /**< current zoom */
    int xcenter, ycenter;    /**< current view centre */
    int cursor_mode;         /**< cursor mode */
    int cursor_x, cursor_y;  /**< cursor position */
    unsigned char *page_base;  /**< page buffer of the paged I/O */
    unsigned char *page_cur;   /**< next pixel in it */
    unsigned char *page_end;   /**< one past its end */
    int page_number;           /**< loaded page, -1 when none */
    int page_dirty;            /**< 1 when the loaded page holds unwritten pixels */
    int64_t page_pos;          /**< pixel index y * width + x of the next pixel */
    int64_t page_pixels;       /**< pixels a page */
    int debug;                 /**< debug bits; 1 logs the paged calls */
    int64_t poll_rate;         /**< polling interval the back-end asks for */
    int standalone;            /**< stand-alone flag */
    struct dm *dm;             /**< the display that owns the framebuffer, or null */
    void *private_data;        /**< the back-end's own record */
    int64_t seek_pos;          /**< the disk back-end's file offset */
};

/** What a back-end plug-in's fb_plugin_info returns. */
struct fb_plugin {
    struct fb *p;   /**< the back-end's template */
};

/** Non-zero lets fb_open fall back to a disk file for plain names (initially 1). */
DM_EXPORT extern int _fb_disk_enable;

/* ---- Opening, closing, registry ---- */

/** Opens the framebuffer a device name selects (null or empty: FB_FILE, then the default). */
DM_EXPORT struct fb *fb_open(const char *file, int width, int height);
/** Writes back, flushes and closes; 0, or -1 when the back-end's close failed. */
DM_EXPORT int fb_close(struct fb *ifp);
/** Opens a framebuffer of a back-end type over an existing window. */
DM_EXPORT struct fb *fb_open_existing(const char *type, int width, int height,
                                      struct fb_platform_specific *fb_p);
/** Closes a framebuffer opened over an existing window; 0, or 1. */
DM_EXPORT int fb_close_existing(struct fb *ifp);
/** Calls open_existing; 0 without a framebuffer or slot. */
DM_EXPORT int fb_setup_existing(struct fb *ifp, int width, int height,
                                struct fb_platform_specific *fb_p);
/** A framebuffer holding a copy of a back-end's template, magic set, not opened. */
DM_EXPORT struct fb *fb_raw(const char *type);
/** A new handle with an all-zero table. */
DM_EXPORT struct fb *fb_get(void);
/** Releases a handle and its table without closing anything. */
DM_EXPORT void fb_put(struct fb *ifp);
/** Stores a magic in the table's first word. */
DM_EXPORT void fb_set_magic(struct fb *ifp, uint32_t magic);
/** Prints one line per known device; 0. */
DM_EXPORT int fb_genhelp(void);
/** The back-end's description through fb_log. */
DM_EXPORT int fb_help(struct fb *ifp);
/** printf-style output to standard error. */
DM_EXPORT int fb_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/** Replaces the framebuffer's table by a registered back-end's; 1, or 0. */
DM_EXPORT int fb_set_interface(struct fb *ifp, const char *interface_type);
/** The platform record of the back-end with that type magic, or null. */
DM_EXPORT struct fb_platform_specific *fb_get_platform_specific(uint32_t magic);
/** Hands a platform record back to its back-end. */
DM_EXPORT void fb_put_platform_specific(struct fb_platform_specific *fb_p);
/** The library's version banner. */
DM_EXPORT const char *fb_version(void);

/* ---- Accessors (0 or null for a null framebuffer) ---- */

DM_EXPORT const char *fb_gettype(struct fb *ifp);
DM_EXPORT const char *fb_get_name(const struct fb *ifp);
DM_EXPORT int fb_getwidth(struct fb *ifp);
DM_EXPORT int fb_getheight(struct fb *ifp);
DM_EXPORT int fb_get_max_width(struct fb *ifp);
DM_EXPORT int fb_get_max_height(struct fb *ifp);
DM_EXPORT int64_t fb_get_pagebuffer_pixel_size(struct fb *ifp);
DM_EXPORT int64_t fb_poll_rate(struct fb *ifp);
DM_EXPORT struct dm *fb_get_dm(struct fb *ifp);
DM_EXPORT int fb_get_standalone(struct fb *ifp);
DM_EXPORT void fb_set_standalone(struct fb *ifp, int val);
/** Adds selfd to the set; selfd, or 0. */
DM_EXPORT int fb_set_fd(struct fb *ifp, fd_set *list);
/** Removes selfd from the set; selfd, or 0. */
DM_EXPORT int fb_clear_fd(struct fb *ifp, fd_set *list);
/** Whether selfd is in the set. */
DM_EXPORT int fb_is_set_fd(struct fb *ifp, fd_set *infds);

/* ---- Forwarders (0 for a null framebuffer) ---- */

DM_EXPORT int fb_clear(struct fb *ifp, unsigned char *pp);
DM_EXPORT ssize_t fb_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count);
DM_EXPORT ssize_t fb_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count);
DM_EXPORT int fb_rmap(struct fb *ifp, fb_colormap *cmap);
DM_EXPORT int fb_wmap(struct fb *ifp, const fb_colormap *cmap);
DM_EXPORT int fb_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom);
DM_EXPORT int fb_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom);
DM_EXPORT int fb_setcursor(struct fb *ifp, const unsigned char *bits, int xb, int yb, int xo,
                           int yo);
DM_EXPORT int fb_cursor(struct fb *ifp, int mode, int x, int y);
DM_EXPORT int fb_getcursor(struct fb *ifp, int *mode, int *x, int *y);
DM_EXPORT int fb_readrect(struct fb *ifp, int xmin, int ymin, int width, int height,
                          unsigned char *pp);
DM_EXPORT int fb_writerect(struct fb *ifp, int xmin, int ymin, int width, int height,
                           const unsigned char *pp);
DM_EXPORT int fb_bwreadrect(struct fb *ifp, int xmin, int ymin, int width, int height,
                            unsigned char *pp);
DM_EXPORT int fb_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height,
                             const unsigned char *pp);
DM_EXPORT int fb_configure_window(struct fb *ifp, int width, int height);
DM_EXPORT int fb_refresh(struct fb *ifp, int x, int y, int w, int h);
DM_EXPORT int fb_poll(struct fb *ifp);
DM_EXPORT int fb_free(struct fb *ifp);

/* ---- Helpers for back-ends ---- */

/** Checks the magic of a non-null framebuffer; 0. */
DM_EXPORT int fb_null(struct fb *ifp);
/** As fb_null, with the argument list of the setcursor slot. */
DM_EXPORT int fb_null_setcursor(struct fb *ifp, const unsigned char *bits, int xbits, int ybits,
                                int xorig, int yorig);
/** 1 when the high bytes of every entry equal its index; 0 otherwise or for null. */
DM_EXPORT int fb_is_linear_cmap(const fb_colormap *cmap);
/** Fills the linear map (entry i = i << 8); the map. */
DM_EXPORT fb_colormap *fb_make_linear_cmap(fb_colormap *cmap);

/* ---- Paged pixel I/O ---- */

DM_EXPORT int fb_ioinit(struct fb *ifp);
DM_EXPORT int fb_seek(struct fb *ifp, int x, int y);
DM_EXPORT int fb_tell(struct fb *ifp, int *xp, int *yp);
DM_EXPORT int fb_wpixel(struct fb *ifp, unsigned char *pixelp);
DM_EXPORT int fb_rpixel(struct fb *ifp, unsigned char *pixelp);
DM_EXPORT int fb_flush(struct fb *ifp);

/* ---- Emulated operations ---- */

DM_EXPORT int fb_sim_readrect(struct fb *ifp, int xmin, int ymin, int width, int height,
                              unsigned char *pp);
DM_EXPORT int fb_sim_writerect(struct fb *ifp, int xmin, int ymin, int width, int height,
                               const unsigned char *pp);
DM_EXPORT int fb_sim_bwreadrect(struct fb *ifp, int xmin, int ymin, int width, int height,
                                unsigned char *pp);
DM_EXPORT int fb_sim_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height,
                                 const unsigned char *pp);
DM_EXPORT int fb_sim_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom);
DM_EXPORT int fb_sim_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom);
DM_EXPORT int fb_sim_cursor(struct fb *ifp, int mode, int x, int y);
DM_EXPORT int fb_sim_getcursor(struct fb *ifp, int *mode, int *x, int *y);
DM_EXPORT int fb_window(struct fb *ifp, int x, int y);
DM_EXPORT int fb_zoom(struct fb *ifp, int xzoom, int yzoom);
DM_EXPORT int fb_reset(struct fb *ifp);
DM_EXPORT int fb_viewport(struct fb *ifp, int left, int top, int right, int bottom);
DM_EXPORT int fb_scursor(struct fb *ifp, int mode, int x, int y);

/* ---- Image transfer ---- */

/** Writes the framebuffer as a pix stream; 0, or 1 when no scanline buffer can be had. */
DM_EXPORT int fb_write_fp(struct fb *ifp, FILE *fp, int req_width, int req_height, int crunch,
                          int inverse, struct zu_vls *result);
/** Loads a pix stream onto the framebuffer; 0, or 1 when no buffer can be had. */
DM_EXPORT int fb_read_fd(struct fb *ifp, int fd, int file_width, int file_height, int file_xoff,
                         int file_yoff, int scr_width, int scr_height, int scr_xoff, int scr_yoff,
                         int fileinput, const char *file_name, int one_line_only,
                         int multiple_lines, int autosize, int inverse, int clear, int zoom,
                         struct zu_vls *result);
/** Draws an image of the image library; 0, or 1. */
DM_EXPORT int fb_read_icv(struct fb *ifp, struct icv_image *img, int file_xoff, int file_yoff,
                          int file_maxwidth, int file_maxheight, int scr_xoff, int scr_yoff,
                          int clear, int zoom, int inverse, int one_line_only,
                          int multiple_lines, struct zu_vls *result);
/** A new RGB image of the framebuffer's pixels, or null. */
DM_EXPORT struct icv_image *fb_write_icv(struct fb *ifp);
/** Loads a PNG file onto the framebuffer; 0, or 1 with the reason in result. */
DM_EXPORT int fb_read_png(struct fb *ifp, FILE *fp_in, int file_xoff, int file_yoff,
                          int scr_xoff, int scr_yoff, int clear, int zoom, int inverse,
                          int one_line_only, int multiple_lines, int verbose, int header_only,
                          double def_screen_gamma, struct zu_vls *result);
/** Guesses a raw image's size from its name or its file size; 1 when found. */
DM_EXPORT int fb_common_file_size(size_t *widthp, size_t *heightp, const char *filename,
                                  int pixel_size);
/** Reads "-w<width>-n<height>" from a name; 1 when found. */
DM_EXPORT int fb_common_name_size(size_t *widthp, size_t *heightp, const char *name);
/** The usual size of a raw image of that many pixels; 1 when found. */
DM_EXPORT int fb_common_image_size(size_t *widthp, size_t *heightp, size_t npix);
/** Reverses the row order of a packed RGB (or RGBA) buffer in place. */
DM_EXPORT void flip_display_image_vertically(unsigned char *image, size_t width, size_t height,
                                             int alpha);

ZU_EXTERN_C_END
