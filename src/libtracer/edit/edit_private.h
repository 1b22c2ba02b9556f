/*
 * Ties the editing core to the primitive editors: the rt_edit_impl helpers fire the application's
 * callbacks and run edits, and the extern "C" prototypes declare the functions that EDOBJ rows
 * name. An edit starts in rt_edit_process, which finds the object's row with row_of and calls its
 * edit slot; an editor can pass flags 1, 2 and 3 on to prim_generic_edit. Mouse handlers can use
 * the prim_mouse helpers to turn a mouse position into a scale, a knob translation or a point in
 * stored coordinates. The state they share is the rt_edit itself: edflag selects the operation,
 * and msgs gathers text until a callback delivers it.
 */
#pragma once
// Helpers shared by the edit context, the generic operations and the primitive editors.

#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/defines.h>

struct rt_edit_map;

namespace rt_edit_impl {

// The EDOBJ row of the object's type, or null for a type outside 0 to 46 (the empty internal).
const rt_edit_functab *row_of(const rt_edit *s);

// Fires callback `key` of mode 0 with no arguments and `extra`; a missing key is skipped.
void fire(rt_edit *s, int key, void *extra = nullptr);

// Fires key 10 when msgs holds text, then empties msgs.
void flush_msgs(rt_edit *s);

// Shows `text` through key 10 without disturbing what msgs holds.
void show(rt_edit *s, const char *text);

// Applies `mat` to the object through its OBJ row's matrix slot (skipped without one).
void apply_mat(rt_edit *s, const mat_t mat);

// Runs one rt_edit_process with edflag and edmode set to `flag`, putting both back afterwards.
void process_as(rt_edit *s, int flag);

// The rotation to the absolute angles of e_para (degrees): rot_step turns from prim_rot to it,
// prim_rot becomes it, object_mat is left the identity.
void absolute_rotation(rt_edit *s);

// The generic table's edmode of a code: 1-13 map to their class, every other code to -1.
int generic_edmode(int flag);

}  // namespace rt_edit_impl

// The editors' rows: slots of the primitive editors that EDOBJ names.
extern "C" {

// Truncated general cone and right elliptical cylinder.
void rt_edit_tgc_set_edit_mode(struct rt_edit *s, int mode);
void rt_edit_tgc_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip);
// The object is const here and the factor runs from stored to displayed units. If one local unit
// is 10 base units, base2local is 0.1, so a stored length of 50 stands as 5 in the text.
void rt_edit_tgc_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *tol, fastf_t base2local);
// This is the inverse of the writer, so it takes the reciprocal factor: with local2base 10, a 5 in
// the text becomes a stored 50. Passing the writer's factor here would scale the lengths wrongly
// on each round trip through text.
int rt_edit_tgc_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                            fastf_t local2base);
// The result steers rt_edit_process. Nonzero ends the processing once msgs is delivered, so the
// keypoint is not refreshed, no redraw is fired and e_inpara keeps its value; zero lets all of
// those steps run. Text for the user belongs in msgs, which is emptied just before this call.
int rt_edit_tgc_edit(struct rt_edit *s);
// Elements 0 and 1 of mousevec are taken as view coordinates by prim_mouse_point, which finds the
// depth itself from the edit axes.
int rt_edit_tgc_edit_xy(struct rt_edit *s, const vect_t mousevec);
// Only the tolerance comes in, so the rows cannot follow the values of the object being edited.
// Menu text that depends on the object needs a function that receives it, such as
// rt_edit_arb_menu_str.
struct edit_menu_row *rt_edit_tgc_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_tgc_edit_desc(void);
// The right elliptical cylinder has its own mode selection, edit, descriptor and value query, but
// no parameter text, mouse or menu function under its own name.
void rt_edit_rec_set_edit_mode(struct rt_edit *s, int mode);
int rt_edit_rec_edit(struct rt_edit *s);
const struct rt_edit_prim_desc *rt_edit_rec_edit_desc(void);
// The array arrives without a length, so the caller must know how many values cmd_id can yield and
// provide room for them.
int rt_edit_rec_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
}

// ARB, quadric, simple-parameter and BoT editors: slots of their EDOBJ rows.
extern "C" {

// ARB8 (all five forms).
const char *rt_edit_arb_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_arb_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip);
void rt_edit_arb_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *tol, fastf_t base2local);
int rt_edit_arb_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                            fastf_t local2base);
int rt_edit_arb_edit(struct rt_edit *s);
int rt_edit_arb_edit_xy(struct rt_edit *s, const vect_t mousevec);
// The state is an untyped pointer that only the matching destroy function can interpret. A row
// must therefore name create and destroy functions of the same primitive, or the state would be
// read as the wrong type.
void *rt_edit_arb_prim_edit_create(struct rt_edit *s);
void rt_edit_arb_prim_edit_destroy(void *state);
int rt_edit_arb_menu_str(struct zu_vls *m, const struct rt_db_internal *ip,
                         const struct zn_tol *tol);
void rt_edit_arb_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_arb_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_arb_edit_desc(void);

// The rows with parameter text, a mode selection, a menu and a descriptor.
#define RT_EDIT_QUADRIC_ROW(p)                                                                  \
    void rt_edit_##p##_write_params(struct zu_vls *out, const struct rt_db_internal *ip,       \
                                    const struct zn_tol *tol, fastf_t base2local);             \
    int rt_edit_##p##_read_params(struct rt_db_internal *ip, const char *fc,                   \
                                  const struct zn_tol *tol, fastf_t local2base);               \
    int rt_edit_##p##_edit(struct rt_edit *s);                                                 \
    int rt_edit_##p##_edit_xy(struct rt_edit *s, const vect_t mousevec);                       \
    void rt_edit_##p##_set_edit_mode(struct rt_edit *s, int mode);                             \
    struct edit_menu_row *rt_edit_##p##_menu_item(const struct zn_tol *tol);                   \
    const struct rt_edit_prim_desc *rt_edit_##p##_edit_desc(void);
// Each use declares seven functions with the argument pasted into their names, so ell yields
// rt_edit_ell_write_params through rt_edit_ell_edit_desc. The macro supplies its own semicolons,
// which is why the uses have none, and it is undefined afterwards so that it does not reach the
// files that include this header.
RT_EDIT_QUADRIC_ROW(ell)
RT_EDIT_QUADRIC_ROW(superell)
RT_EDIT_QUADRIC_ROW(part)
RT_EDIT_QUADRIC_ROW(tor)
RT_EDIT_QUADRIC_ROW(eto)
RT_EDIT_QUADRIC_ROW(rpc)
RT_EDIT_QUADRIC_ROW(rhc)
RT_EDIT_QUADRIC_ROW(epa)
RT_EDIT_QUADRIC_ROW(ehy)
RT_EDIT_QUADRIC_ROW(hyp)
#undef RT_EDIT_QUADRIC_ROW
int rt_edit_ell_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
// Of the ten rows declared by the macro, only ell and tor also have a value query, so these two
// prototypes stand outside it.
int rt_edit_tor_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

// Sphere (an ellipsoid with its own commands).
void rt_edit_sph_set_edit_mode(struct rt_edit *s, int mode);
// The sphere adds its own commands but has no parameter text, mouse or menu function under its own
// name.
int rt_edit_sph_edit(struct rt_edit *s);
const struct rt_edit_prim_desc *rt_edit_sph_edit_desc(void);
int rt_edit_sph_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

// Half-space.
void rt_edit_half_set_edit_mode(struct rt_edit *s, int mode);
int rt_edit_half_edit(struct rt_edit *s);
void rt_edit_half_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                               const struct zn_tol *tol, fastf_t base2local);
int rt_edit_half_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                             fastf_t local2base);
const struct rt_edit_prim_desc *rt_edit_half_edit_desc(void);
int rt_edit_half_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

// Heart.
const char *rt_edit_hrt_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_hrt_set_edit_mode(struct rt_edit *s, int mode);
int rt_edit_hrt_edit(struct rt_edit *s);
struct edit_menu_row *rt_edit_hrt_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_hrt_edit_desc(void);
int rt_edit_hrt_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

// Voxel volume.
void rt_edit_vol_set_edit_mode(struct rt_edit *s, int mode);
int rt_edit_vol_edit(struct rt_edit *s);
int rt_edit_vol_edit_xy(struct rt_edit *s, const vect_t mousevec);
struct edit_menu_row *rt_edit_vol_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_vol_edit_desc(void);

// BoT.
void rt_edit_bot_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl, int max_pl,
                        const mat_t xform, struct rt_edit *s, const struct zn_tol *tol);
// The returned pointer is kept in s->keypoint_name and handed back as keystr at the next refresh.
// The text must therefore outlive the call: a string literal does, a local buffer does not.
// Messages appended to msgs are shown or logged by the caller.
const char *rt_edit_bot_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol);
int rt_edit_bot_edit(struct rt_edit *s);
int rt_edit_bot_edit_xy(struct rt_edit *s, const vect_t mousevec);
void *rt_edit_bot_prim_edit_create(struct rt_edit *s);
void rt_edit_bot_prim_edit_destroy(void *state);
// rt_edit_revert calls the reset slot after it has replaced the record in s->internal. A selection
// kept as a pointer into the old record would dangle at that point, so the reset must drop it
// without following it.
void rt_edit_bot_prim_edit_reset(struct rt_edit *s);
void rt_edit_bot_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_bot_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_bot_edit_desc(void);
int rt_edit_bot_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
}

// Convex polyhedra, ARS solids, metaballs, sketches, extrusions and grips.
#include <zn/vmath.h>

namespace rt_edit_impl {

// Flags 1, 2 and 3 as the primitive editors run them: translation and rotation give 0, scaling
// its own result. False for any other flag.
inline bool prim_generic_edit(rt_edit *s, int *ret) {
    // The choice rests on edflag alone; edmode is not looked at. A primitive's edit function can
    // call this first and go on to its own commands when it gives false.
    switch (s->edflag) {
        case RT_EDIT_PRIM_TRANSLATE:
            // The target comes from e_para in local units. rt_knob_edit_tran, for example, fills
            // e_para and sets e_inpara to 3 before the processing that leads here.
            rt_edit_generic_translate(s);
            *ret = 0;
            return true;
        // The scaling result is passed through instead of being replaced by 0, so a nonzero value
        // reaches rt_edit_process through the editor and stops the steps that follow an edit.
        case RT_EDIT_PRIM_SCALE:
            *ret = rt_edit_generic_scale(s);
            return true;
        case RT_EDIT_PRIM_ROTATE:
            // For a knob rotation, rt_knob_edit_rot has already put the turn into rot_step and the
            // rotation centre's letter into the view.
            rt_edit_generic_rotate(s);
            *ret = 0;
            return true;
        // Here *ret is left unwritten, so the caller may read it only after a true result. Flags 0
        // and 4, for instance, both end here.
        default:
            return false;
    }
}

// The generic mouse scale (flag 2 of the generic mouse edit) whatever flag is selected.
inline int prim_mouse_scale(rt_edit *s, const vect_t mousevec) {
    // rt_edit_generic_xy picks its operation from edflag, so the selected flag is lent out for the
    // one call. Unlike process_as, this leaves edmode as it is.
    const int saved = s->edflag;
    s->edflag = RT_EDIT_PRIM_SCALE;
    const int ret = rt_edit_generic_xy(s, mousevec);
    // Restoring comes before the return, so that a primitive's own scale command, with its own
    // flag, is still selected when the next mouse event arrives.
    s->edflag = saved;
    return ret;
}

// The whole primitive follows the mouse; 1 without a view.
inline int prim_mouse_translate(rt_edit *s, const vect_t mousevec) {
    // The nonzero result tells the caller that nothing moved; neither the object nor the knobs
    // have been touched at this point.
    if (!s->edit_view) return 1;
    vect_t pos_view;
    // The first call fills pos_view and the second reads it to bring the translation knobs into
    // line with the new place, so the order is fixed.
    rt_edit_prim_translate_xy(pos_view, s, mousevec);
    rt_edit_update_knob_tran(s, pos_view);
    return 0;
}

// The mouse point at the view depth of the edit axes: its view point into `view_pt` and the
// point in the object's stored coordinates into `stored`; false without a view.
inline bool prim_mouse_point(rt_edit *s, const vect_t mousevec, point_t view_pt, point_t stored) {
    // On this path neither output is written, so the caller must test the result before it uses
    // either point.
    if (!s->edit_view) return false;
    const zview *v = s->edit_view;
    point_t axes_view, model;
    // A mouse position has no depth of its own. Taking it from the edit axes keeps the picked
    // point in the plane through the axes that faces the viewer, so a drag does not push the point
    // nearer or farther.
    MAT4X3PNT(axes_view, v->gv_model2view, s->axes_pos);
    // The third mouse element is ignored. With the mouse at (0.5, -0.25) and the axes at view
    // depth 0.1, the view point is (0.5, -0.25, 0.1).
    VSET(view_pt, mousevec[0], mousevec[1], axes_view[2]);
    MAT4X3PNT(model, v->gv_view2model, view_pt);
    // The model point still includes the matrices of the path above the object. path_inv removes
    // them, giving coordinates that can be compared with or written into the primitive's own
    // record.
    MAT4X3PNT(stored, s->path_inv, model);
    return true;
}

}  // namespace rt_edit_impl

extern "C" {
// Only pointers to this struct occur in the prototypes, so the incomplete type is enough and its
// full definition is needed only by code that fills in labels.
struct rt_point_labels;
int rt_edit_arbn_edit(struct rt_edit *s);
int rt_edit_arbn_edit_xy(struct rt_edit *s, const vect_t mousevec);
void *rt_edit_arbn_prim_edit_create(struct rt_edit *s);
void rt_edit_arbn_prim_edit_destroy(void *state);
void rt_edit_arbn_prim_edit_reset(struct rt_edit *s);
void rt_edit_arbn_set_edit_mode(struct rt_edit *s, int mode);
const struct rt_edit_prim_desc *rt_edit_arbn_edit_desc(void);
int rt_edit_arbn_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

// The label array pl comes with its capacity, max_pl, but lines has none, so the caller must
// provide enough points for the lines this primitive may report through num_lines.
void rt_edit_ars_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl, int max_pl,
                        const mat_t xform, struct rt_edit *s, const struct zn_tol *tol);
const char *rt_edit_ars_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol);
int rt_edit_ars_edit(struct rt_edit *s);
int rt_edit_ars_edit_xy(struct rt_edit *s, const vect_t mousevec);
void *rt_edit_ars_prim_edit_create(struct rt_edit *s);
void rt_edit_ars_prim_edit_destroy(void *state);
int rt_edit_ars_menu_str(struct zu_vls *m, const struct rt_db_internal *ip,
                         const struct zn_tol *tol);
void rt_edit_ars_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_ars_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_ars_edit_desc(void);

void rt_edit_metaball_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl,
                             int max_pl, const mat_t xform, struct rt_edit *s,
                             const struct zn_tol *tol);
const char *rt_edit_metaball_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                      struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_metaball_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                                   const struct zn_tol *tol, fastf_t base2local);
int rt_edit_metaball_read_params(struct rt_db_internal *ip, const char *fc,
                                 const struct zn_tol *tol, fastf_t local2base);
int rt_edit_metaball_edit(struct rt_edit *s);
int rt_edit_metaball_edit_xy(struct rt_edit *s, const vect_t mousevec);
void *rt_edit_metaball_prim_edit_create(struct rt_edit *s);
void rt_edit_metaball_prim_edit_destroy(void *state);
void rt_edit_metaball_prim_edit_reset(struct rt_edit *s);
void rt_edit_metaball_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_metaball_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_metaball_edit_desc(void);
int rt_edit_metaball_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

int rt_edit_sketch_edit(struct rt_edit *s);
int rt_edit_sketch_edit_xy(struct rt_edit *s, const vect_t mousevec);
void *rt_edit_sketch_prim_edit_create(struct rt_edit *s);
void rt_edit_sketch_prim_edit_destroy(void *state);
void rt_edit_sketch_prim_edit_reset(struct rt_edit *s);
void rt_edit_sketch_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_sketch_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_sketch_edit_desc(void);

const char *rt_edit_extrude_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                     struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_extrude_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip);
int rt_edit_extrude_edit(struct rt_edit *s);
int rt_edit_extrude_edit_xy(struct rt_edit *s, const vect_t mousevec);
void rt_edit_extrude_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_extrude_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_extrude_edit_desc(void);

// Grips have a keypoint function and a text pair, but no edit, mouse or mode function under their
// own name.
const char *rt_edit_grip_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                  struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_grip_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                               const struct zn_tol *tol, fastf_t base2local);
int rt_edit_grip_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                             fastf_t local2base);
}

// Pipe, NMG, combination, annotation, datum, revolution, cline, B-rep, spline,
// displacement-map and extruded-bitmap editors.
extern "C" {
void *rt_edit_stateless_create(struct rt_edit *s);
void rt_edit_stateless_destroy(void *state);
void rt_edit_stateless_reset(struct rt_edit *s);
void rt_edit_param_set_edit_mode(struct rt_edit *s, int mode);
int rt_edit_param_edit_xy(struct rt_edit *s, const vect_t mousevec);
int rt_edit_annot_edit(struct rt_edit *s);
const struct rt_edit_prim_desc *rt_edit_annot_edit_desc(void);
int rt_edit_annot_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
int rt_edit_datum_edit(struct rt_edit *s);
const struct rt_edit_prim_desc *rt_edit_datum_edit_desc(void);
int rt_edit_datum_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
// Of the editors in this block, only the datum has a parameter text form. The pair uses reciprocal
// unit factors, as the cone's pair does.
void rt_edit_datum_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                                const struct zn_tol *tol, fastf_t base2local);
int rt_edit_datum_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                              fastf_t local2base);
int rt_edit_revolve_edit(struct rt_edit *s);
const struct rt_edit_prim_desc *rt_edit_revolve_edit_desc(void);
int rt_edit_revolve_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);

void *rt_edit_pipe_prim_edit_create(struct rt_edit *s);
void rt_edit_pipe_prim_edit_destroy(void *state);
void rt_edit_pipe_prim_edit_reset(struct rt_edit *s);
void rt_edit_pipe_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_pipe_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_pipe_edit_desc(void);
const char *rt_edit_pipe_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                  struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_pipe_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl, int max_pl,
                         const mat_t xform, struct rt_edit *s, const struct zn_tol *tol);
int rt_edit_pipe_edit(struct rt_edit *s);
int rt_edit_pipe_edit_xy(struct rt_edit *s, const vect_t mousevec);

void *rt_edit_nmg_prim_edit_create(struct rt_edit *s);
void rt_edit_nmg_prim_edit_destroy(void *state);
void rt_edit_nmg_prim_edit_reset(struct rt_edit *s);
// This has the signature of the set_edit_mode functions but not their naming pattern. As the block
// has C linkage, the plain name is also the link symbol, and it must stay unique across the whole
// program.
void nmg_ed(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_nmg_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_nmg_edit_desc(void);
const char *rt_edit_nmg_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                 struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_nmg_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl, int max_pl,
                        const mat_t xform, struct rt_edit *s, const struct zn_tol *tol);
int rt_edit_nmg_edit(struct rt_edit *s);
int rt_edit_nmg_edit_xy(struct rt_edit *s, const vect_t mousevec);

void *rt_edit_comb_prim_edit_create(struct rt_edit *s);
void rt_edit_comb_prim_edit_destroy(void *state);
void rt_edit_comb_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_comb_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_comb_edit_desc(void);
int rt_edit_comb_edit(struct rt_edit *s);
int rt_edit_comb_edit_xy(struct rt_edit *s, const vect_t mousevec);

void *rt_edit_brep_prim_edit_create(struct rt_edit *s);
void rt_edit_brep_prim_edit_destroy(void *state);
void rt_edit_brep_prim_edit_reset(struct rt_edit *s);
void rt_edit_brep_set_edit_mode(struct rt_edit *s, int mode);
const struct rt_edit_prim_desc *rt_edit_brep_edit_desc(void);
int rt_edit_brep_edit(struct rt_edit *s);
int rt_edit_brep_edit_xy(struct rt_edit *s, const vect_t mousevec);
int rt_edit_brep_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
void *rt_edit_bspline_prim_edit_create(struct rt_edit *s);
void rt_edit_bspline_prim_edit_destroy(void *state);
void rt_edit_bspline_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_bspline_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_bspline_edit_desc(void);
const char *rt_edit_bspline_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                     struct rt_edit *s, const struct zn_tol *tol);
void rt_edit_bspline_labels(int *num_lines, point_t *lines, struct rt_point_labels *pl,
                            int max_pl, const mat_t xform, struct rt_edit *s,
                            const struct zn_tol *tol);
int rt_edit_bspline_edit(struct rt_edit *s);
int rt_edit_bspline_edit_xy(struct rt_edit *s, const vect_t mousevec);

void rt_edit_cline_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_cline_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_cline_edit_desc(void);
void rt_edit_cline_axes_pos(struct rt_edit *s, const struct rt_db_internal *ip);
int rt_edit_cline_edit(struct rt_edit *s);
int rt_edit_cline_edit_xy(struct rt_edit *s, const vect_t mousevec);

// The application's file name through key 80, or null; and the size check of a data file
// (messages with the path, key 20 and 1 when it cannot be examined or is smaller than `need`).
const char *rt_edit_ask_file_name(struct rt_edit *s, const char *current);
// The 64-bit size matters for large data: 70000 by 70000 single-byte cells need 4900000000 bytes,
// more than 32 bits can hold. The caller must do that multiplication in 64 bits as well, since a
// product that has already wrapped would arrive here as a small need.
int rt_edit_check_file_size(struct rt_edit *s, const char *path, uint64_t need,
                            const char *no_stat_fmt, const char *small_fmt);
void rt_edit_dsp_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_dsp_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_dsp_edit_desc(void);
int rt_edit_dsp_edit(struct rt_edit *s);
int rt_edit_dsp_edit_xy(struct rt_edit *s, const vect_t mousevec);
void rt_edit_ebm_set_edit_mode(struct rt_edit *s, int mode);
struct edit_menu_row *rt_edit_ebm_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_ebm_edit_desc(void);
int rt_edit_ebm_edit(struct rt_edit *s);
int rt_edit_ebm_edit_xy(struct rt_edit *s, const vect_t mousevec);
}
