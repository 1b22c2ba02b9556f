#pragma once
// The database writing calls: every primitive, combination and region built from plain
// parameters in the caller's length units and written through a writer handle, the database's
// identification and colour table, pipe point lists, point clouds, and holes.
//
// Every primitive writer builds the kind's internal record and hands it to wdb_export with
// mk_conv2mm; the record belongs to the write from then on (freed whatever the result). Results
// are 0 on success and negative on failure unless a call says otherwise. A null or wrong writer
// handle is fatal.

#include <stddef.h>
#include <dbwrite/export.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/pipe.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/bitv.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

struct face_g_snurb;
struct model;
struct shell;
struct rt_datum_internal;
struct rt_script_internal;
struct rt_annot_internal;
struct rt_sketch_internal;
struct rt_comb_internal;
struct rt_i;

ZU_EXTERN_C_BEGIN

// ---- Conversion factor ------------------------------------------------------------------------

/// The factor from the caller's length unit to millimetres, applied by every write; 1.0 at start.
DW_EXPORT extern double mk_conv2mm;
/// The format version the colour-table writer assumes; 5.
DW_EXPORT extern int mk_version;

/// Sets mk_conv2mm from a units name ("in", "ft", ...); 0, or -1 (factor kept) for a name
/// without a positive factor.
DW_EXPORT int mk_conversion(const char *units_string);
/// Sets mk_conv2mm to a factor above 0; 0, or -1 (factor kept) for 0, a negative value or NaN.
DW_EXPORT int mk_set_conversion(double val);

// ---- Planes, markers and special solids --------------------------------------------------------

/// A half-space: the plane of the normal (stored as given) and the distance from the origin.
DW_EXPORT int mk_half(struct rt_wdb *wdbp, const char *name, const vect_t norm, fastf_t d);
/// A grip marker: centre, normal and magnitude.
DW_EXPORT int mk_grip(struct rt_wdb *wdbp, const char *name, const point_t center,
                      const vect_t normal, fastf_t magnitude);
/// A cline: a cylinder of the radius along the height vector, a plate of the thickness when
/// the thickness is above 0.
DW_EXPORT int mk_cline(struct rt_wdb *wdbp, const char *name, const point_t V,
                       const vect_t height, fastf_t radius, fastf_t thickness);
/// A submodel: the tree of `treetop` in the database file `file` (null: this database).
DW_EXPORT int mk_submodel(struct rt_wdb *wdbp, const char *name, const char *file,
                          const char *treetop, int meth);
/// A script object; the record itself is written and taken over.
DW_EXPORT int mk_script(struct rt_wdb *wdbp, const char *name, struct rt_script_internal *script);
/// A datum set: a copy of the chain of points, lines and planes; -1 (nothing written) for a
/// null name or chain.
DW_EXPORT int mk_datums(struct rt_wdb *wdbp, const char *name,
                        const struct rt_datum_internal *datums);
/// A spline solid of the null-terminated array of surfaces, which it takes over with the array.
DW_EXPORT int mk_bspline(struct rt_wdb *wdbp, const char *name, struct face_g_snurb **surfs);
/// A B-rep object holding a copy of the model; a null model is fatal; -1 (nothing written) when
/// the model cannot be copied.
DW_EXPORT int mk_brep(struct rt_wdb *wdbp, const char *name, const ON_Brep *brep);

// ---- Boxes and ARBs ---------------------------------------------------------------------------

/// An axis-aligned box from its min and max corners (not compared).
DW_EXPORT int mk_rpp(struct rt_wdb *wdbp, const char *name, const point_t min, const point_t max);
/// A wedge: the box of the x, y and z lengths along x, -(x cross z) and z, its top cut to
/// x_top_len.
DW_EXPORT int mk_wedge(struct rt_wdb *wdbp, const char *name, const point_t vert,
                       const vect_t xdirv, const vect_t zdirv, fastf_t xlen, fastf_t ylen,
                       fastf_t zlen, fastf_t x_top_len);
/// ARBs of 4 to 7 distinct points (3 numbers each), spread over the eight stored vertices.
DW_EXPORT int mk_arb4(struct rt_wdb *wdbp, const char *name, const fastf_t *pts);
DW_EXPORT int mk_arb5(struct rt_wdb *wdbp, const char *name, const fastf_t *pts);
DW_EXPORT int mk_arb6(struct rt_wdb *wdbp, const char *name, const fastf_t *pts);
DW_EXPORT int mk_arb7(struct rt_wdb *wdbp, const char *name, const fastf_t *pts);
/// An ARB8 from 24 numbers, the eight points in order.
DW_EXPORT int mk_arb8(struct rt_wdb *wdbp, const char *name, const fastf_t *pts);

// ---- Quadrics -----------------------------------------------------------------------------------

/// A sphere, stored as an ellipsoid with three equal axes.
DW_EXPORT int mk_sph(struct rt_wdb *wdbp, const char *name, const point_t center, fastf_t radius);
/// An ellipsoid from its centre and three axis vectors.
DW_EXPORT int mk_ell(struct rt_wdb *wdbp, const char *name, const point_t center,
                     const vect_t a, const vect_t b, const vect_t c);
/// A truncated general cone from its base, height and four semi-axis vectors.
DW_EXPORT int mk_tgc(struct rt_wdb *wdbp, const char *name, const point_t base,
                     const vect_t height, const vect_t a, const vect_t b, const vect_t c,
                     const vect_t d);
/// A right circular cylinder; -2 (nothing written) for a zero height vector.
DW_EXPORT int mk_rcc(struct rt_wdb *wdbp, const char *name, const point_t base,
                     const vect_t height, fastf_t radius);
/// A right circular cone along a direction; -2 (nothing written) for a zero direction.
DW_EXPORT int mk_cone(struct rt_wdb *wdbp, const char *name, const point_t base,
                      const vect_t dirv, fastf_t height, fastf_t base_radius,
                      fastf_t nose_radius);
/// A truncated right circular cone from a height vector; -2 for a zero height vector.
DW_EXPORT int mk_trc_h(struct rt_wdb *wdbp, const char *name, const point_t base,
                       const vect_t height, fastf_t radbase, fastf_t radtop);
/// A truncated right circular cone from its base and top centres; -2 when they coincide.
DW_EXPORT int mk_trc_top(struct rt_wdb *wdbp, const char *name, const point_t ibase,
                         const point_t itop, fastf_t radbase, fastf_t radtop);
/// A hyperboloid of one sheet; -2 silently for degenerate axes, -1 with a message for a bad
/// height, axes, ratio or a major axis not perpendicular to the height.
DW_EXPORT int mk_hyp(struct rt_wdb *wdbp, const char *name, const point_t vert,
                     const vect_t height_vector, const vect_t vect_a, fastf_t mag_b,
                     fastf_t base_neck_ratio);
/// A right parabolic cylinder.
DW_EXPORT int mk_rpc(struct rt_wdb *wdbp, const char *name, const point_t vert,
                     const vect_t height, const vect_t breadth, fastf_t half_w);
/// A right hyperbolic cylinder.
DW_EXPORT int mk_rhc(struct rt_wdb *wdbp, const char *name, const point_t vert,
                     const vect_t height, const vect_t breadth, fastf_t half_w, fastf_t asymp);
/// An elliptical paraboloid; breadth is the unit semi-major direction.
DW_EXPORT int mk_epa(struct rt_wdb *wdbp, const char *name, const point_t vert,
                     const vect_t height, const vect_t breadth, fastf_t r1, fastf_t r2);
/// An elliptical hyperboloid; breadth is the unit semi-major direction.
DW_EXPORT int mk_ehy(struct rt_wdb *wdbp, const char *name, const point_t vert,
                     const vect_t height, const vect_t breadth, fastf_t r1, fastf_t r2,
                     fastf_t c);
/// A particle: two spheres and the cone between them.
DW_EXPORT int mk_particle(struct rt_wdb *wdbp, const char *name, const point_t vertex,
                          const vect_t height, double vradius, double hradius);

// ---- Toroidal and blobby solids -----------------------------------------------------------------

/// A torus of sweep radius r1 and tube radius r2 about the normal.
DW_EXPORT int mk_tor(struct rt_wdb *wdbp, const char *name, const point_t center,
                     const vect_t inorm, double r1, double r2);
/// An elliptical torus.
DW_EXPORT int mk_eto(struct rt_wdb *wdbp, const char *name, const point_t vert,
                     const vect_t norm, const vect_t smajor, fastf_t rrot, fastf_t sminor);
/// A heart.
DW_EXPORT int mk_hrt(struct rt_wdb *wdbp, const char *name, const point_t center,
                     const vect_t x, const vect_t y, const vect_t z, fastf_t dist);
/// A metaball of nctlpt control points, each a pointer to five numbers (x, y, z, field strength,
/// blobbiness); a negative method becomes 2 and a threshold not above 0 becomes 1.0.
DW_EXPORT int mk_metaball(struct rt_wdb *wdbp, const char *name, size_t nctlpt, int method,
                          fastf_t threshold, const fastf_t *const *verts);

// ---- Polyhedra and meshes ---------------------------------------------------------------------

/// An ARBN from neqn plane equations (copied); -1 (nothing written) for none.
DW_EXPORT int mk_arbn(struct rt_wdb *wdbp, const char *name, size_t neqn, const plane_t *eqn);
/// An ARS; the curve arrays (each 3 x (pts_per_curve + 1) numbers) are taken over.
DW_EXPORT int mk_ars(struct rt_wdb *wdbp, const char *name, size_t ncurves, size_t pts_per_curve,
                     fastf_t **curves);
/// A BoT from copies of the caller's arrays; thickness and face_mode matter in plate modes.
DW_EXPORT int mk_bot(struct rt_wdb *wdbp, const char *name, unsigned char mode,
                     unsigned char orientation, unsigned char flags, size_t num_vertices,
                     size_t num_faces, const fastf_t *vertices, const int *faces,
                     const fastf_t *thickness, const struct zu_bitv *face_mode);
/// A BoT with vertex normals and three normal indices per face.
DW_EXPORT int mk_bot_w_normals(struct rt_wdb *wdbp, const char *name, unsigned char mode,
                               unsigned char orientation, unsigned char flags,
                               size_t num_vertices, size_t num_faces, const fastf_t *vertices,
                               const int *faces, const fastf_t *thickness,
                               const struct zu_bitv *face_mode, size_t num_normals,
                               const fastf_t *normals, const int *face_normals);
/// A BoT with vertex normals and texture coordinates (three numbers each, three indices per
/// face); an old-format database stores neither, with a note.
DW_EXPORT int mk_bot_w_normals_and_uvs(struct rt_wdb *wdbp, const char *name, unsigned char mode,
                                       unsigned char orientation, unsigned char flags,
                                       size_t num_vertices, size_t num_faces,
                                       const fastf_t *vertices, const int *faces,
                                       const fastf_t *thickness, const struct zu_bitv *face_mode,
                                       size_t num_normals, const fastf_t *normals,
                                       const int *face_normals, size_t num_uvs,
                                       const fastf_t *uvs, const int *face_uvs);
/// The triangulation of an NMG shell as a BoT (the shell stays the caller's); -1 (nothing
/// written) when no mesh results.
DW_EXPORT int mk_bot_from_nmg(struct rt_wdb *wdbp, const char *name, struct shell *s);
/// An NMG model, written and taken over.
DW_EXPORT int mk_nmg(struct rt_wdb *wdbp, const char *name, struct model *m);

// ---- Sketches, extrusions, annotations --------------------------------------------------------

/// A copy of an annotation.
DW_EXPORT int mk_annot(struct rt_wdb *wdbp, const char *name, const struct rt_annot_internal *ann);
/// A copy of a sketch.
DW_EXPORT int mk_sketch(struct rt_wdb *wdbp, const char *name,
                        const struct rt_sketch_internal *skt);
/// An extrusion of the named sketch along h, the sketch plane spanned by u_vec and v_vec at V.
DW_EXPORT int mk_extrusion(struct rt_wdb *wdbp, const char *name, const char *sketch_name,
                           const point_t V, const vect_t h, const vect_t u_vec,
                           const vect_t v_vec, int keypoint);

// ---- Terrain and volumes ----------------------------------------------------------------------

/// A displacement map over a data file of xdim x ydim 16-bit samples.
DW_EXPORT int mk_dsp(struct rt_wdb *wdbp, const char *name, const char *file, size_t xdim,
                     size_t ydim, const matp_t mat);
/// A displacement map over a binary object of the database.
DW_EXPORT int mk_dsp_obj(struct rt_wdb *wdbp, const char *name, const char *obj, size_t xdim,
                         size_t ydim, const matp_t mat);
/// An extruded bitmap over a file of xdim x ydim bytes, extruded by tallness.
DW_EXPORT int mk_ebm(struct rt_wdb *wdbp, const char *name, const char *file, size_t xdim,
                     size_t ydim, fastf_t tallness, const matp_t mat);
/// An extruded bitmap over a binary object of the database.
DW_EXPORT int mk_ebm_obj(struct rt_wdb *wdbp, const char *name, const char *obj, size_t xdim,
                         size_t ydim, fastf_t tallness, const matp_t mat);
/// A voxel volume over a data file ('f') or a binary object ('o').
DW_EXPORT int mk_vol(struct rt_wdb *wdbp, const char *name, char datasrc, const char *file,
                     size_t xdim, size_t ydim, size_t zdim, size_t lo, size_t hi,
                     const vect_t cellsize, const matp_t mat);

// ---- Non-geometric objects --------------------------------------------------------------------

/// A constraint object (id 1432, type 323, empty expression).
DW_EXPORT int mk_constraint(struct rt_wdb *wdbp, const char *name);
/// A material object; the four property sets are copied.
DW_EXPORT int mk_material(struct rt_wdb *wdbp, const char *name, const char *material_name,
                          const char *parent, const char *source,
                          const struct zu_attribute_value_set *physical,
                          const struct zu_attribute_value_set *mechanical,
                          const struct zu_attribute_value_set *optical,
                          const struct zu_attribute_value_set *thermal);
/// A uniform binary object. Kinds 0 to 19 take `count` elements from memory at `data`, kinds
/// 20 to 39 read the file named by `data` (at most `count` elements, 0 for all). Kinds (and
/// kinds + 20): 0 float, 1 double, 2 and 12 signed 8-bit, 3 and 13 unsigned 8-bit, 4 and 14
/// signed 16-bit, 5 and 15 unsigned 16-bit, 6 and 16 signed 32-bit, 7 and 17 unsigned 32-bit,
/// 8, 10 and 18 signed 64-bit, 9, 11 and 19 unsigned 64-bit. 1 for an unknown kind; -1 for a
/// memory kind with no elements.
DW_EXPORT int mk_binunif(struct rt_wdb *wdbp, const char *name, const void *data, int data_kind,
                         long count);

// ---- Combinations and regions -----------------------------------------------------------------

#define WMOP_UNION 'u'
#define WMOP_SUBTRACT '-'
#define WMOP_INTERSECT '+'

/// One member of a combination being built.
struct wmember {
    struct zu_list l;  ///< magic WMEMBER_MAGIC
    int wm_op;         ///< 'u', '-' or '+'
    mat_t wm_mat;      ///< placement of the member
    char *wm_name;     ///< owned copy of the member's name
};

/// Ends through zu_badmagic unless the pointer is a wmember.
#define WDB_CK_WMEMBER(_p) ZU_CK_MAGIC(_p, WMEMBER_MAGIC, "wmember")

/// Appends a member (name and matrix copied; a null matrix is the identity); null, with a
/// message for an empty name or a bad operator, or silently for a null list.
DW_EXPORT struct wmember *mk_addmember(const char *name, struct zu_list *headp, const mat_t mat,
                                       int op);
/// Frees every member of the list; the head stays, empty.
DW_EXPORT void mk_freemembers(struct zu_list *headp);
/// Adds the members to the combination's tree strictly left to right.
DW_EXPORT void mk_tree_pure(struct rt_comb_internal *comb, struct zu_list *member_hd);
/// Adds the members to the combination's tree with intersection and subtraction binding
/// tighter than union; -1 when the stored tree cannot be flattened, else 0.
DW_EXPORT int mk_tree_duvo(struct rt_comb_internal *comb, struct zu_list *member_hd);
/// Writes a combination or region of the listed members (the list is emptied). region_kind: 0
/// combination, 1 or 'R' region, 'P' plate-mode and 'V' volume-mode FASTGEN regions. With
/// append_ok the members join a stored combination of that name, whose data is kept; with
/// duvo_precedence intersection and subtraction bind tighter than union.
DW_EXPORT int mk_comb(struct rt_wdb *wdbp, const char *combname, struct zu_list *headp,
                      int region_kind, const char *shadername, const char *shaderargs,
                      const unsigned char *rgb, int id, int air, int material, int los,
                      int inherit, int append_ok, int duvo_precedence);
/// A combination (or region, with region_flag) of one member; -2 when the member is refused.
DW_EXPORT int mk_comb1(struct rt_wdb *wdbp, const char *combname, const char *membname,
                       int region_flag);
/// A region of one member with a shader and colour; -2 when the member is refused.
DW_EXPORT int mk_region1(struct rt_wdb *wdbp, const char *combname, const char *membname,
                         const char *shadername, const char *shaderargs,
                         const unsigned char *rgb);

// ---- Identification and colour table ----------------------------------------------------------

/// Sets the database's title, units millimetres.
DW_EXPORT int mk_id(struct rt_wdb *wdbp, const char *title);
/// Sets the database's title and units by name; -1 (nothing written) for an unknown name.
DW_EXPORT int mk_id_units(struct rt_wdb *wdbp, const char *title, const char *units);
/// Sets the database's title and local-to-millimetre factor.
DW_EXPORT int mk_id_editunits(struct rt_wdb *wdbp, const char *title, double local2mm);
/// Stores the region-id colour table (current format only; an old database is left alone, 0).
DW_EXPORT int mk_write_color_table(struct rt_wdb *wdbp);

// ---- Pipes and point clouds -------------------------------------------------------------------

/// Makes headp an empty pipe point list.
DW_EXPORT void mk_pipe_init(struct zu_list *headp);
/// Appends a point with its outer and inner diameters and bend radius.
DW_EXPORT void mk_add_pipe_pnt(struct zu_list *headp, const point_t coord, double od, double id,
                               double bendradius);
/// Frees every point of the list; the head stays, empty.
DW_EXPORT void mk_pipe_free(struct zu_list *headp);
/// Writes a pipe of the listed points, which it takes over (the list is left empty); 1 with a
/// message, nothing taken, when the points make no valid pipe.
DW_EXPORT int mk_pipe(struct rt_wdb *wdbp, const char *name, struct zu_list *headp);
/// A point cloud of `count` points of kind `type` (0 to 7: colour 1, scale 2, normal 4) from
/// parallel arrays (3 numbers a position and normal, 3 bytes a colour, 1 scale a point), each
/// given exactly when the kind has it; -1 silently for arguments that do not fit.
DW_EXPORT int mk_pnts(struct rt_wdb *wdbp, const char *name, int type, size_t count,
                      const fastf_t *positions, const unsigned char *colors,
                      const fastf_t *scales, const fastf_t *normals, fastf_t default_scale);

// ---- Holes ------------------------------------------------------------------------------------

/// Writes a cylinder (start, depth vector, radius) as make_hole_N and subtracts it from every
/// listed combination: 0, 2 cylinder not written, 3 an object not read, 4 an object not a
/// combination (nothing written).
DW_EXPORT int make_hole(struct rt_wdb *wdbp, const point_t hole_start, const vect_t hole_depth,
                        fastf_t hole_radius, int num_objs, struct directory **dp);
/// Writes the cylinder and subtracts it from prepared regions of a ray-trace instance (null:
/// none), adding it to the instance as a new solid: 0, 2 cylinder not written, 3 cylinder
/// written but not usable (the instance unchanged).
DW_EXPORT int make_hole_in_prepped_regions(struct rt_wdb *wdbp, struct rt_i *rtip,
                                           const point_t hole_start, const vect_t hole_depth,
                                           fastf_t radius, struct zu_ptbl *regions);

ZU_EXTERN_C_END
