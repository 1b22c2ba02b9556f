#pragma once
// Shape recognition: a closed B-rep split into islands of loops whose cylinders, cones and planar
// parts are recognised as CSG pieces (rcc, trc, arbn, bot), with the records the conversion
// returns and the routines that create, release and describe them.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <cstdint>

/// Piece type codes: the kind of one CSG piece, of a shoal and of an island.
enum {
    SR_COMB = 0,   ///< a combination of the shoal's pieces
    SR_ARB6 = 3,
    SR_ARB8 = 5,
    SR_ARBN = 6,   ///< convex polyhedron of plane equations
    SR_BOT = 7,    ///< triangle mesh
    SR_RCC = 8,    ///< right circular cylinder
    SR_TRC = 9,    ///< truncated right circular cone
    SR_SPH = 10,
    SR_ELL = 11,
    SR_TOR = 12,
    SR_BREP = 13   ///< the island stays a B-rep
};

struct subbrep_shoal_data;
struct subbrep_island_data;

/// The parameters of one CSG piece.
struct NS_EXPORT csg_object_params {
    subbrep_shoal_data *shoal;
    int32_t csg_type;
    int32_t negative;  ///< 1 solid material, -1 cavity, 0 undecided
    int32_t csg_id;
    char bool_op;      ///< 'u', '-', '+' or 0
    double origin[3];
    double hv[3];
    double radius;
    double r2;
    double height;
    uint64_t plane_cnt;
    double (*planes)[4];  ///< unit outward normal and d: x inside when normal · x <= d
    int32_t have_cut_plane;
    double cut_plane_origin[3];
    double cut_plane_normal[3];
    int32_t face_cnt;
    int32_t vert_cnt;
    int32_t *faces;
    double *verts;
    int32_t cut_side;
};

/// Loops recognised as one piece or one combination of pieces.
struct NS_EXPORT subbrep_shoal_data {
    subbrep_island_data *island;
    int32_t type;
    int32_t id;
    csg_object_params *params;
    zu_ptbl *sub_params;
    int32_t *loops;
    int32_t loops_cnt;
};

/// A connected set of loops of the source B-rep.
struct NS_EXPORT subbrep_island_data {
    int32_t type;
    int32_t id;
    const ON_Brep *brep;
    ON_Brep *local_brep;
    char local_brep_bool_op;
    subbrep_shoal_data *nucleus;
    zu_ptbl *children;
    zu_ptbl *subtractions;
    zu_vls *key;
    ON_BoundingBox *bbox;
    int32_t *face_surface_types;
    int32_t *obj_cnt;
    int32_t *faces;
    int32_t *loops;
    int32_t *fol;
    int32_t *fil;
    int32_t faces_cnt;
    int32_t loops_cnt;
    int32_t fol_cnt;
    int32_t fil_cnt;
    int32_t ignore_verts_cnt;
    int32_t *ignore_verts;
    int32_t ignore_edges_cnt;
    int32_t *ignore_edges;
};

/// Sets the record's shoal and the defaults: type 0, negative 0, id -1, no operator, no arrays.
NS_EXPORT void csg_object_params_init(csg_object_params *obj, subbrep_shoal_data *shoal);
/// A new shoal of the island with a fresh parameter record and an empty sub_params table.
NS_EXPORT subbrep_shoal_data *subbrep_shoal_init(subbrep_island_data *island);
/// A new island of the B-rep, type 13, with an empty box, a fresh nucleus and empty tables.
NS_EXPORT subbrep_island_data *subbrep_island_init(const ON_Brep *brep);
/// Releases what the shoal owns (parameter records, their arrays, the table, the loops), not
/// the shoal record itself; null does nothing.
NS_EXPORT void shoal_contents_free(subbrep_shoal_data *shoal);
/// Releases the island and everything it owns; neither the surface type array nor the islands
/// listed in subtractions.
NS_EXPORT void subbrep_island_free(subbrep_island_data *island);

extern "C" {
/// Appends the values in decimal, joined by single commas, to key.
NS_EXPORT void set_key(struct zu_vls *key, int32_t count, const int32_t *values);
}

/// Splits a closed B-rep into islands and recognises their pieces. Notes for the user go to
/// msgs (none when null). Returns a new table of subbrep_island_data owned by the caller
/// (release it with brep_to_csg_free), or null when the conversion gives up. The records refer
/// to brep, which must outlive them.
NS_EXPORT zu_ptbl *brep_to_csg(zu_vls *msgs, const ON_Brep *brep);
/// Releases a table returned by brep_to_csg: every island, the shared surface type array once,
/// then the table; null does nothing.
NS_EXPORT void brep_to_csg_free(zu_ptbl *islands);
