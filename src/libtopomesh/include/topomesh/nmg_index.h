#pragma once
// Index numbers of NMG records: dense renumbering in walk order, the largest index in use, counts
// of each record kind with an index-to-record table, their report, and merging of two models.

#include <stdint.h>
#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

struct zu_vls;

/** Counts of a model's records. The first 21 counters follow the record kinds (NMG_KIND_*), so the
 *  record can be read as an array indexed by kind; the rest count occurrences met in the walk. */
struct nmg_kind_counts {
    int64_t model;
    int64_t region;
    int64_t region_a;
    int64_t shell;
    int64_t shell_a;
    int64_t faceuse;
    int64_t face;
    int64_t face_g_plane;
    int64_t face_g_snurb;
    int64_t loopuse;
    int64_t loop;
    int64_t loop_a;
    int64_t edgeuse;
    int64_t edge;
    int64_t edge_g_lseg;
    int64_t edge_g_cnurb;
    int64_t vertexuse;
    int64_t vertexuse_a_plane;
    int64_t vertexuse_a_cnurb;
    int64_t vertex;
    int64_t vertex_g;
    int64_t max_structs;         /* the model's maxindex when counted */
    int64_t face_loops;          /* loopuses of faceuses that hold edges */
    int64_t face_edges;          /* edgeuses in those loopuses */
    int64_t face_lone_verts;     /* vertex loopuses of faceuses */
    int64_t wire_loops;          /* wire loopuses that hold edges */
    int64_t wire_loop_edges;     /* edgeuses in those wire loopuses */
    int64_t wire_edges;          /* wire edgeuses of shells */
    int64_t wire_lone_verts;     /* wire vertex loopuses */
    int64_t shells_of_lone_vert; /* shells with a lone vertexuse */
};

/** The index of the record whose magic word magicp points at (an edgeuse's l2 link gives the
 *  edgeuse's); -1 for a list head, -2 (logged) for any other magic word. */
NMG_EXPORT int nmg_index_of_struct(const uint32_t *magicp);

/** Sets bit 31 in the index of every record reached from m, m included. */
NMG_EXPORT void nmg_m_set_high_bit(struct model *m);

/** Renumbers every record reached from m from newindex upwards in walk order; maxindex becomes
 *  the next free number. */
NMG_EXPORT void nmg_m_reindex(struct model *m, long newindex);

/** The largest index of any record reached from m, m itself excluded; 0 when m has no regions. */
NMG_EXPORT long nmg_find_max_index(const struct model *m);

/** Fills ctr with the counts of m and returns a table of maxindex + 1 entries whose entry i is
 *  the record with index i (or NULL); the caller frees it with zu_free. */
NMG_EXPORT uint32_t **nmg_m_struct_count(struct nmg_kind_counts *ctr, const struct model *m);

/** Appends the report of the counts to vls. */
NMG_EXPORT void nmg_vls_struct_counts(struct zu_vls *vls, const struct nmg_kind_counts *ctr);

/** Logs the report of the counts under the title str. */
NMG_EXPORT void nmg_pr_struct_counts(const struct nmg_kind_counts *ctr, const char *str);

/** Counts m and logs the report under the title str. */
NMG_EXPORT void nmg_pr_m_struct_counts(const struct model *m, const char *str);

/** Moves all regions of m2 to the end of m1's, renumbered after m1's records, and frees m2; when
 *  m1 and m2 are the same model it is only renumbered. */
NMG_EXPORT void nmg_merge_models(struct model *m1, struct model *m2);

ZU_EXTERN_C_END
