#pragma once
// Vector lists drawn by the library: its shared free list of chunks, the reader that turns
// UNIX-plot streams into coloured vector lists, and text labels for the points of a chain and
// for the faces of a non-manifold model.

#include <stddef.h>
#include <stdio.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/list.h>

ZU_EXTERN_C_BEGIN

struct zu_vls;
struct zv_vlblock;

/// The calling thread's free list of vector-list chunks. Each thread has a list of its own, so
/// that code running on tree-walk and other worker threads (tessellation, plotting) may take
/// and return chunks at the same time; a chunk may go back to another thread's list.
RT_EXPORT struct zu_list *rt_vlfree_list(void);
/// The calling thread's free list, used as a list head: &rt_vlfree.
#define rt_vlfree (*rt_vlfree_list())

/// A new block of 32 colour slots that takes its chunks from rt_vlfree.
RT_EXPORT struct zv_vlblock *rt_vlblock_init(void);

/// Appends a copy of the chain src to the chain dest, with chunks from rt_vlfree.
RT_EXPORT void rt_vlist_copy(struct zu_list *dest, const struct zu_list *src);

/// Releases every chunk held in rt_vlfree.
RT_EXPORT void rt_vlist_cleanup(void);

/// Reads the external form of a chain held in the len bytes at buf: its name into namevls, its
/// commands appended to hp with chunks from rt_vlfree; 0, or -1 when the form does not fit.
RT_EXPORT int rt_vlist_import(struct zu_list *hp, struct zu_vls *namevls, const unsigned char *buf,
                              size_t len);

/// Reads a UNIX-plot stream (binary when mode is 0, text otherwise) into the block: 0 at the end
/// of the stream, -1 at the first bad command.
RT_EXPORT int rt_uplot_to_vlist(struct zv_vlblock *vbp, FILE *fp, fastf_t char_size, int mode);

/// Reads the operands of one plot command `c` from fp and draws it on *vhead (which a colour
/// command moves to another chain of vbp); 0, or -1 for a bad command.
RT_EXPORT int rt_process_uplot_value(struct zu_list **vhead, struct zv_vlblock *vbp, FILE *fp,
                                     int c, int mode, fastf_t char_size);

/// Labels every point of the chain src with its coordinates (scaled by mm2local) in the block's
/// white chain, turned by rot and drawn at char_size.
RT_EXPORT void rt_label_vlist_verts(struct zv_vlblock *vbp, struct zu_list *src, const mat_t rot,
                                    fastf_t char_size, fastf_t mm2local);

/// Labels every face of f_list (face records chained through their list links) with its index
/// number, drawn in the block's white chain at the centre of the face's bounding box, turned by
/// rot and drawn at char_size.
RT_EXPORT void rt_label_vlist_faces(struct zv_vlblock *vbp, struct zu_list *f_list, const mat_t rot,
                                    fastf_t char_size);

ZU_EXTERN_C_END
