#pragma once
// What the solids read from a grid of byte cells (the extruded bitmap and the voxel volume)
// share: the text-bodied records they are stored as, the binary object their cells may come
// from, and the pieces of preparation and shading that do not depend on the grid's dimension.

#include <stddef.h>
#include <stdint.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/struct.h>
#include <zu/vls.h>

namespace cell_grid {

// Fills ep with the fixed-size v4 string-solid record: 's', the keyword, then the text.
void export_v4(zu_external *ep, const char *keyword, const zu_vls *text);

// Fills ep with the v5 body: the text and its terminating zero.
void export_v5(zu_external *ep, const char *keyword, const zu_vls *text);

// Exports a record of type `id` as its key table prints it, with matrix element 15 divided by
// the scale (the record itself is left as it is), as a v4 record or a v5 body; 0, or -1 when
// ip holds another type or when `reasonable` (the check the import of that form makes, which
// logs its own refusal) refuses the record as it would be stored. Nothing is written then.
template <class Record>
int export_text(zu_external *ep, const rt_db_internal *ip, double scale, const db_i *dbip, int id,
                const Record *(*record_of)(const rt_db_internal *), const zu_structparse *parse,
                const char *keyword, bool v4, bool (*reasonable)(const Record *, bool v4)) {
    RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    if (ip->idb_type != id) return -1;
    Record copy = *record_of(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    copy.mat[15] /= scale;
    if (!reasonable(&copy, v4)) return -1;
    zu_vls text;
    zu_vls_init(&text);
    zu_vls_struct_print(&text, parse, &copy);
    if (v4)
        export_v4(ep, keyword, &text);
    else
        export_v5(ep, keyword, &text);
    zu_vls_free(&text);
    return 0;
}

// The text of a v4 string-solid record and its length (read no further than the record goes);
// false, logged as `who`'s, when the record is not one.
bool v4_text(const zu_external *ep, const char *who, const char **text, size_t *len);

// The text of a v5 body and its length (read no further than the body goes).
void v5_text(const zu_external *ep, const char **text, size_t *len);

// Applies the import matrix (the identity when there is none) to a record's matrix.
void apply_mat(fastf_t *rec_mat, const fastf_t *mat);

// Reads the binary object `name` into a new *binobj and checks that it holds `count` unsigned
// bytes; its uniform record, or null with the reason logged. *binobj is left null when the
// object cannot be read, and attached (for the record's release) when its data are wrong.
const rt_binunif_internal *fetch_bytes(rt_db_internal **binobj, const db_i *dbip, const char *name,
                                       uint64_t count);

// The matrix's first three columns, the local axes in model space.
void set_axes(const fastf_t *mat, fastf_t *axis_x, fastf_t *axis_y, fastf_t *axis_z);

// The solid's model-space box, centre and radii from the local box [lo, hi] under mat.
void bound_solid(soltab *stp, const fastf_t *mat, const fastf_t *lo, const fastf_t *hi);

// The normal of a hit on a face of the local box: surface number s (1 to 3, negated for the
// far side) names the axis; any other number is logged as `who`'s and gives a zero normal.
void face_normal(hit *hitp, const soltab *stp, const xray *rp, const fastf_t *const axes[3],
                 const char *who);

// Whether a mesh of the grid's cell corners survives vertex fusing under mat: the matrix is an
// affine placement with a positive finite scale, its linear part times the cell sizes `cell`
// keeps every two corners (and a corner and a cell edge's line) more than twice `dist` apart,
// and the placed box [lo, hi] lies where doubles still resolve `dist`. A projective or
// squashing matrix would let the mesher fuse an edge's ends and stop the process.
bool mesh_placement_ok(const fastf_t *mat, const fastf_t *cell, const fastf_t *lo,
                       const fastf_t *hi, double dist);

// The entry index of a coordinate: truncated towards zero, negative (or not a number) as 0,
// at or past `count` as count - 1.
int64_t start_index(double v, uint32_t count);

// Prints a titled vector on the error stream (the walks' debugging output).
void print_vec(const char *title, const double *v);

}  // namespace cell_grid
