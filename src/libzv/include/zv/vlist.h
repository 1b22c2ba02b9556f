#pragma once
// Vector lists: device-independent chains of drawing commands, 35 commands a chunk, and
// colour-keyed blocks of such chains.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/vls.h>
#include <zv/export.h>

ZU_EXTERN_C_BEGIN

/// Number of commands one chunk holds.
#define ZV_VLIST_CHUNK 35

/// Command codes of a vector list; codes above ZV_VLIST_CMD_MAX are invalid.
#define ZV_VLIST_LINE_MOVE 0       ///< start of a new line
#define ZV_VLIST_LINE_DRAW 1       ///< line to this point
#define ZV_VLIST_POLY_START 2      ///< polygon normal
#define ZV_VLIST_POLY_MOVE 3       ///< first polygon vertex
#define ZV_VLIST_POLY_DRAW 4       ///< next polygon vertex
#define ZV_VLIST_POLY_END 5        ///< last vertex, closes the polygon
#define ZV_VLIST_POLY_VERTNORM 6   ///< normal of the next polygon vertex
#define ZV_VLIST_TRI_START 7       ///< triangle normal
#define ZV_VLIST_TRI_MOVE 8        ///< first triangle vertex
#define ZV_VLIST_TRI_DRAW 9        ///< next triangle vertex
#define ZV_VLIST_TRI_END 10        ///< last triangle vertex
#define ZV_VLIST_TRI_VERTNORM 11   ///< normal of the next triangle vertex
#define ZV_VLIST_POINT_DRAW 12     ///< a single point
#define ZV_VLIST_POINT_SIZE 13     ///< x holds the point size for later point draws
#define ZV_VLIST_LINE_WIDTH 14     ///< x holds the line width
#define ZV_VLIST_DISPLAY_BEGIN 15  ///< model-space anchor of a block in display coordinates
#define ZV_VLIST_DISPLAY_END 16    ///< ends a display-space block
#define ZV_VLIST_CMD_MAX 16        ///< highest valid command code

/// One chunk of a vector-list chain.
struct zv_vlist {
    struct zu_list l;            ///< chain link; its magic is ZV_VLIST_MAGIC
    size_t nused;                ///< commands used, 0..ZV_VLIST_CHUNK
    int cmd[ZV_VLIST_CHUNK];     ///< command codes
    point_t pt[ZV_VLIST_CHUNK];  ///< one point per command
};
typedef struct zv_vlist zv_vlist;

/// Vector-list chains keyed by colour.
struct zv_vlblock {
    uint32_t magic;                 ///< ZV_VLBLOCK_MAGIC
    size_t nused;                   ///< colour slots in use
    size_t max;                     ///< slots allocated
    long *rgb;                      ///< colour key per slot, 0 for a free slot
    struct zu_list *head;           ///< `max` chain heads, one per slot
    struct zu_list *free_vlist_hd;  ///< where chunks come from and go back to
};
typedef struct zv_vlblock zv_vlblock;

/// Appends command c with point p to the chain h, taking chunks from the free list fl.
ZV_EXPORT void zv_vlist_append(struct zu_list *fl, struct zu_list *h, const point_t p, int c);

/// Number of commands in the chain; 0 for a null head.
ZV_EXPORT size_t zv_vlist_cmd_cnt(struct zu_list *h);

/// Widens bmin/bmax by the chain's commands; 0, or the first invalid code met.
ZV_EXPORT int zv_vlist_bbox(struct zu_list *h, point_t bmin, point_t bmax, size_t *len, int *disp);

/// Printable name of a command code; "**unknown*" for codes without one.
ZV_EXPORT const char *zv_vlist_get_cmd_description(int c);

/// Checks every chunk and command of the chain (faults are fatal); returns the command count.
ZV_EXPORT size_t zv_ck_vlist(struct zu_list *h);

/// Appends every command of src to dst, taking chunks from fl.
ZV_EXPORT void zv_vlist_copy(struct zu_list *fl, struct zu_list *dst, const struct zu_list *src);

/// Frees every chunk on the list hd (usually a free list) and leaves it empty.
ZV_EXPORT void zv_vlist_cleanup(struct zu_list *hd);

/// Writes the external byte form of the chain h, named `name`, into out.
ZV_EXPORT void zv_vlist_export(struct zu_vls *out, const struct zu_list *h, const char *name);

/// Reads the external form held in the len bytes at buf: the name into name_out, the commands
/// appended to dst with chunks from fl. Returns 0, or -1 with nothing appended when the form
/// does not fit inside the buffer.
ZV_EXPORT int zv_vlist_import(struct zu_list *fl, struct zu_list *dst, struct zu_vls *name_out,
                              const unsigned char *buf, size_t len);

/// Appends the twelve edges of the axis-aligned box min..max as sixteen commands.
ZV_EXPORT void zv_vlist_rpp(struct zu_list *fl, struct zu_list *dst, const point_t min,
                            const point_t max);

/// A new block of max (at least 2) slots, yellow in slot 0 and white in slot 1.
ZV_EXPORT struct zv_vlblock *zv_vlblock_init(struct zu_list *free_vlist_hd, int max);

/// Returns the block's chains to its free list and frees the block.
ZV_EXPORT void zv_vlblock_free(struct zv_vlblock *vbp);

/// The chain for colour (r, g, b), taking a new slot (growing the block) when needed.
ZV_EXPORT struct zu_list *zv_vlblock_find(struct zv_vlblock *vbp, int r, int g, int b);

/// Writes every coloured chain of the block as plot3 colour, move and draw commands.
ZV_EXPORT void zv_plot_vlblock(FILE *fp, struct zv_vlblock *vbp);

/// Writes the chain as plot3 moves and draws.
ZV_EXPORT void zv_vlist_to_uplot(FILE *fp, const struct zu_list *h);

ZU_EXTERN_C_END
