#pragma once
// The ARB8: a convex polyhedron of four to eight corners stored as eight points. Its record, the
// face tables, the classification into ARB4..ARB8, validation, storage, measures, repair, the
// picking and labelling aids of the editors, and preparation for ray tracing and ray queries.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zn/defines.h>
#include <zu/export.h>
#include <zu/magic.h>

ZU_EXTERN_C_BEGIN

struct application;
struct curvature;
struct db_i;
struct hit;
struct model;
struct nmgregion;
struct rt_db_internal;
struct rt_i;
struct seg;
struct soltab;
struct uv_coords;
struct xray;
struct rt_parameter_set;
struct zg_tess_tol;
struct zn_tol;
struct zu_external;
struct zu_list;
struct zu_structparse;
struct zu_vls;
struct zview;

// An ARB8: eight stored points in millimetres; fewer corners repeat points in a fixed pattern.
//
// Points are numbered 1 to 8 (pt[0] to pt[7]). Points 1 2 3 4 go round one face and 5 6 7 8 round
// the opposite one, with edges 1-5, 2-6, 3-7 and 4-8 between them, so the six faces are
//   1 2 3 4    5 6 7 8    1 5 8 4    2 3 7 6    1 2 6 5    4 3 7 8
// The winding of a face is free: the ray tracer turns every face normal outward. The points of a
// face must lie in one plane (rt_arb_validate tells), and an ARB8 that is not convex is traced as
// a triangle mesh. A box from lo to hi:
//   1 (lo.x lo.y lo.z)  2 (hi.x lo.y lo.z)  3 (hi.x hi.y lo.z)  4 (lo.x hi.y lo.z)
//   5 (lo.x lo.y hi.z)  6 (hi.x lo.y hi.z)  7 (hi.x hi.y hi.z)  8 (lo.x hi.y hi.z)
// Solids with fewer corners repeat points (Pk is the solid's own k-th corner):
//   ARB7  P1 P2 P3 P4 P5 P6 P7 P5   point 8 repeats point 5
//   ARB6  P1 P2 P3 P4 P5 P5 P6 P6   base 1234 and the ridge P5-P6, P5 above the edge 1-4
//   ARB5  P1 P2 P3 P4 P5 P5 P5 P5   pyramid on the base 1234 with apex P5
//   ARB4  P1 P2 P3 P1 P4 P4 P4 P4   tetrahedron on the base P1 P2 P3 with apex P4
// Written with wdb_export(wdbp, name, arb, ID_ARB8, 1.0) from a record of zu_calloc.
struct rt_arb_internal {
    uint32_t magic;  // RT_ARB_INTERNAL_MAGIC
    point_t pt[8];
};

// Ends through zu_badmagic unless the pointer is an rt_arb_internal.
#define RT_ARB_CK_MAGIC(_p) ZU_CK_MAGIC(_p, RT_ARB_INTERNAL_MAGIC, "rt_arb_internal")

// Validation flags of rt_arb_validate.
#define RT_ARB_NONSTANDARD 1  // points do not follow a standard encoding
#define RT_ARB_NONPLANAR 2    // one or more faces not coplanar
#define RT_ARB_CONCAVE 4      // the eight points of an ARB8 are not convex
#define RT_ARB_TWISTED 8      // invalid vertex pattern, or a twisted or self-intersecting face

// Faces of each type (row 0 = ARB4 .. row 4 = ARB8), each by up to four vertex numbers in the
// type's own numbering (1-based); 0 marks an empty entry or an absent face.
RT_EXPORT extern const int16_t rt_arb_vertices[5][6][4];

// Parse table of the record: V1 to V8, three "%f" values each.
RT_EXPORT extern const struct zu_structparse rt_arb_parse[];

// Classification and validation ----------------------------------------------------------------

// Groups coincident points; the number of ungrouped vertices (2, 4, 6 or 8, *cgtype set to the
// type 4..8), or 0 after a message when the pattern is not recognised (*cgtype untouched).
// groups[0], groups[1] are the sizes of the first two groups, their members follow from [2].
RT_EXPORT int rt_arb_get_cgtype(int *cgtype, const struct rt_arb_internal *arb,
                                const struct zn_tol *tol, int ungrouped[8], int groups[11]);

// The type 4..8 of the ARB8 object ip, or 0 when its pattern is not recognised.
RT_EXPORT int rt_arb_std_type(const struct rt_db_internal *ip, const struct zn_tol *tol);

// 1 when the points do not follow a standard encoding, else 0; tol_sq is a squared distance.
RT_EXPORT int rt_arb_nonstandard_encoding(const struct rt_arb_internal *arb, fastf_t tol_sq);

// The validation flags (0 when valid), also stored through flags when given; messages are
// appended to msgs when given. A null tol means the standard tolerance.
RT_EXPORT int rt_arb_validate(struct zu_vls *msgs, const struct rt_arb_internal *arb,
                              const struct zn_tol *tol, int *flags);

// -1 when the two points of any edge of the given type coincide, else 0.
RT_EXPORT int rt_arb_check_points(struct rt_arb_internal *arb, int type, const struct zn_tol *tol);

// 1 when the eight points do not form a convex solid, else 0; tol may be null.
RT_EXPORT int arb_is_concave(const struct rt_arb_internal *arb, const struct zn_tol *tol);

// eq[i]: the lowest-numbered stored point that point i coincides with (squared distance below
// tol_sq), or i.
RT_EXPORT void arb_equiv_map(const struct rt_arb_internal *arb, int eq[8], fastf_t tol_sq);

// The distinct stored positions of one face row (four positions), in row order; their count.
RT_EXPORT int arb_face_unique_pts(int u[4], const point_t pts[8], const int face[4],
                                  const struct zn_tol *tol);

// Storage and description ----------------------------------------------------------------------

// Reads a v5 body of exactly 192 bytes into ip, applying mat (may be null); 0, or -1.
RT_EXPORT int rt_arb_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Writes ip as a v5 body of 24 big-endian doubles scaled by local2mm; 0, or -1 for another kind.
RT_EXPORT int rt_arb_export5(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);
// Reads a 128-byte v4 solid record into ip, applying mat (may be null); 0, or -1.
RT_EXPORT int rt_arb_import4(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip);
// Writes ip as one v4 solid record of floats scaled by local2mm; 0, or -1 for another kind.
RT_EXPORT int rt_arb_export4(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip);

// Transforms every point of ip by mat into op (which may be ip); nothing with a null argument.
RT_EXPORT int rt_arb_mat(struct rt_db_internal *op, const mat_t mat,
                         const struct rt_db_internal *ip);

// Frees the record of ip and clears idb_ptr.
RT_EXPORT void rt_arb_ifree(struct rt_db_internal *ip);

// Appends the type and its vertices to str, scaled by mm2local.
RT_EXPORT int rt_arb_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                              double mm2local);

// Reports no parameters; 0.
RT_EXPORT int rt_arb_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip);

// Appends the twelve edges of the solid to vhead as four polylines.
RT_EXPORT int rt_arb_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol,
                          const struct zview *view);

// The solid as a region of m with one planar face per built face (or per hull triangle for a
// non-standard encoding), normals outward; 0, or -2 when fewer than four faces can be built.
RT_EXPORT int rt_arb_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                          const struct zg_tess_tol *ttol, const struct zn_tol *tol);
// The B-rep of the tessellation's planar faces, added to *b (made when null).
RT_EXPORT void rt_arb_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol);

// The solid as a region of m whose faces carry bilinear NURBS surfaces and linear NURBS edges;
// 0, or -2 when fewer than four faces can be built.
RT_EXPORT int rt_arb_tnurb(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zn_tol *tol);

// Planes, points and measures ------------------------------------------------------------------

// The face planes of the type, in face order; 0, or -1 (with a "bad face" line in msgs).
RT_EXPORT int rt_arb_calc_planes(struct zu_vls *msgs, const struct rt_arb_internal *arb, int type,
                                 plane_t planes[6], const struct zn_tol *tol);

// Replaces the eight points by the meeting points of the planes; 0, or -1.
RT_EXPORT int rt_arb_calc_points(struct rt_arb_internal *arb, int type, const plane_t planes[6],
                                 const struct zn_tol *tol);

// The meeting point of the three planes of stored position loc / 3; 0, or -1.
RT_EXPORT int rt_arb_3face_intersect(point_t point, const plane_t planes[6], int type, int loc);

// The mean of the type's own corners; NaN coordinates when the type is not recognised.
RT_EXPORT void rt_arb_centroid(point_t *cent, const struct rt_db_internal *ip);
// The enclosed volume, through the hull for non-standard encodings.
RT_EXPORT void rt_arb_volume(fastf_t *vol, const struct rt_db_internal *ip);
// The surface area, through the hull for non-standard encodings; 0 for an unrecognised type.
RT_EXPORT void rt_arb_surf_area(fastf_t *area, const struct rt_db_internal *ip);

// Convex hull of the distinct points: 0 (the caller frees *faces and *points with zu_free),
// -1 too few points or no hull, -2 a distinct point lies inside the hull.
RT_EXPORT int arb_convex_hull(const struct rt_arb_internal *arb, int **faces, int *nfaces,
                              point_t **points, int *npoints, fastf_t tol_sq);

// Makes in *oip a new ARBN whose faces are those of ip moved outward by factor; 0 (nothing made
// when the factor is negligible), or 1.
RT_EXPORT int rt_arb_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip,
                             int planar_only, fastf_t factor);

// Repair ---------------------------------------------------------------------------------------

// Writes to out a valid solid close to in: 0 when in is already valid (copied), the number of
// corners 4..8 of the repaired solid, or -1. Bit 0 of options lets points move.
RT_EXPORT int rt_arb_repair(struct rt_arb_internal *out, const struct rt_arb_internal *in,
                            const struct zn_tol *tol, int options);

// Reordering search over every ordering of the n points; 1 when a valid candidate was seen.
RT_EXPORT int rt_arb_repair_search(struct rt_arb_internal *best, fastf_t *best_score,
                                   const point_t *pts, int n, const struct rt_arb_internal *in,
                                   const struct zn_tol *tol, int depth, int used[8], int order[8]);

// Plane-fitting search; 1 when an acceptable candidate was seen.
RT_EXPORT int rt_arb_repair_fit_search(struct rt_arb_internal *best, fastf_t *best_score,
                                       const point_t *pts, int n, const struct rt_arb_internal *in,
                                       const struct zn_tol *tol, fastf_t ref_vol, fastf_t ref_size,
                                       int depth, int used[8], int order[8]);

// The standard encoding of n (4..8) points taken in the given order.
RT_EXPORT void arb_candidate(struct rt_arb_internal *out, const point_t *pts, int n,
                             const int order[8]);

// Volume of the hull of the points; 0 when it exceeds (sqrt(tol_sq))^3, else -1.
RT_EXPORT int arb_hull_volume(fastf_t *vol, const point_t *pts, int n, fastf_t tol_sq);

// Picking, labels and key point ----------------------------------------------------------------

// The pick entry (edge, or vertex for some types) nearest the screen point pt2 under mat; the
// outputs are 1-based, vert1 the nearer end. 0, or -1 when the type is not recognised.
RT_EXPORT int rt_arb_find_e_nearest_pt2(int *edge, int *vert1, int *vert2,
                                        const struct rt_db_internal *ip, const point_t pt2,
                                        const mat_t mat, fastf_t ptol);

// Writes the vertex-number labels of the type; their number, or 0.
RT_EXPORT int rt_arb_labels(struct rt_point_labels *labels, int count, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol);

// The point named by key ("V1".."V8", default "V1") under mat; the key used, or null.
RT_EXPORT const char *rt_arb_keypoint(point_t *pt, const char *key, const mat_t mat,
                                      const struct rt_db_internal *ip, const struct zn_tol *tol);

// Preparation and ray intersection ------------------------------------------------------------

// One prepared face: its first point and its outward plane (unit normal N and d, N.P = d on it).
struct arb_face_plane {
    point_t A;
    plane_t peqn;
};

// Texture frame of one face. While the face is built U and V are unit vectors in its plane and
// Ulen, Vlen the extents of the rectangle from UVorig that holds its points; once built, U and V
// are divided by the extents and Ulen, Vlen hold their reciprocals.
struct arb_uv_frame {
    point_t UVorig;
    vect_t U;
    vect_t V;
    fastf_t Ulen;
    fastf_t Vlen;
};

// The prepared data of an ARB8 solid (st_specific).
struct arb_specific {
    int nfaces;                        // 4 to 6
    struct arb_uv_frame *arb_opt;      // nfaces frames, null until a texture query needs them
    struct arb_face_plane arb_face[6]; // the first nfaces are used
};

// Working record of the face builder.
struct arb_face_work {
    point_t center;     // mean of the eight stored points
    int nfaces;         // faces built so far
    int npts[6];        // points of each built face
    int pts[6][4];      // stored positions of each built face's points, in order
    int flipped[6];     // set when the face normal was turned around
    struct arb_face_plane faces[6];
    struct arb_uv_frame frames[6];
    fastf_t tol_sq;     // squared distance under which two points are the same
    int uv_wanted;      // build the texture frames too
};

// Builds the outward faces of the eight points into work (the caller sets tol_sq and
// uv_wanted); 0, or -1 after a message when fewer than four faces result. The label ("(prep)",
// "(tess)", "(tnurb)") appears in the messages.
RT_EXPORT int arb_make_faces(struct arb_face_work *work, const struct rt_arb_internal *aip,
                             const char *label);

// Prepares stp from aip, with texture frames when uv_wanted; 0, -2 when fewer than four faces
// could be built, or for a concave ARB8 the result of preparing it as a BoT.
RT_EXPORT int arb_setup(struct soltab *stp, struct rt_arb_internal *aip, struct rt_i *rtip,
                        int uv_wanted);

// The prep slot: arb_setup without texture frames.
RT_EXPORT int rt_arb_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip);

// Appends the ray's segment through the solid to seghead (when given); 2 on a hit, 0 on a miss.
RT_EXPORT int rt_arb_shoot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead);

// Shoots ray i at solid i for n rays; segment i keeps its solid on a hit, a null solid on a miss.
RT_EXPORT void rt_arb_vshot(struct soltab *stp[], struct xray *rp[], struct seg *segp, int n,
                            struct application *ap);

// Fills the hit point and the outward normal of the face crossed.
RT_EXPORT void rt_arb_norm(struct hit *hitp, struct soltab *stp, struct xray *rp);

// A principal direction in the face and zero curvatures.
RT_EXPORT void rt_arb_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp);

// Texture coordinates of the hit in its face's frame and their footprint; the frames are built
// on first use.
RT_EXPORT void rt_arb_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                         struct uv_coords *uvp);

// 3 when the box min..max lies wholly outside one face plane, else 0.
RT_EXPORT int rt_arb_classify(const struct soltab *stp, const vect_t min, const vect_t max,
                              const struct zn_tol *tol);

// Frees the prepared data.
RT_EXPORT void rt_arb_free(struct soltab *stp);

// Logs the prepared faces.
RT_EXPORT void rt_arb_print(const struct soltab *stp);

// The box of the eight stored points; 0.
RT_EXPORT int rt_arb_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                          const struct zn_tol *tol);

ZU_EXTERN_C_END
