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
void rt_edit_tgc_write_params(struct zu_vls *p, const struct rt_db_internal *ip,
                              const struct zn_tol *tol, fastf_t base2local);
int rt_edit_tgc_read_params(struct rt_db_internal *ip, const char *fc, const struct zn_tol *tol,
                            fastf_t local2base);
int rt_edit_tgc_edit(struct rt_edit *s);
int rt_edit_tgc_edit_xy(struct rt_edit *s, const vect_t mousevec);
struct edit_menu_row *rt_edit_tgc_menu_item(const struct zn_tol *tol);
const struct rt_edit_prim_desc *rt_edit_tgc_edit_desc(void);
void rt_edit_rec_set_edit_mode(struct rt_edit *s, int mode);
int rt_edit_rec_edit(struct rt_edit *s);
const struct rt_edit_prim_desc *rt_edit_rec_edit_desc(void);
int rt_edit_rec_get_params(struct rt_edit *s, int cmd_id, fastf_t *vals);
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
