#pragma once
// The view commands: the view umbrella with its subcommand state, orientation, position, size
// and projection, coordinate conversions, autoview and saved views, knob, rect and select.

#include <geocmd/ged.h>
#include <zn/defines.h>

struct zu_cmdtab;
struct zu_opt_desc;
struct zview;
struct zv_scene_obj;

/// The record the view command hands to each of its subcommands.
struct view_subcmd_state {
    struct ged *gedp;                    ///< the command context
    long verbosity;                      ///< count of -v
    const struct zu_cmdtab *cmds;        ///< the subcommand table
    struct zu_opt_desc *gopts;           ///< the option table shown in help
    const char *vobj;                    ///< object name of the obj dispatcher, or null
    struct zview *gv;                    ///< the selected view
    struct zv_scene_obj *s;              ///< the object found under vobj, or null
    int local_obj;                       ///< -L of the obj dispatcher
};

/// Applies the rotation rmat (in coordinates coord) to the current view about its
/// rotate-about point; 0, 1 for an unknown rotate-about mode, or the callback's result.
int _ged_do_rot(struct ged *gedp, char coord, mat_t rmat,
                int (*func)(struct ged *, char, char, mat_t));
/// Moves the current view centre by tvec (local units) along model or view axes.
int _ged_do_tra(struct ged *gedp, char coord, vect_t tvec, int (*func)(struct ged *, char, vect_t));
/// Moves the current view centre to the view point svec.
int _ged_do_slew(struct ged *gedp, vect_t svec);

// Command cores of the view family (argv[0] is the command name).
#define GED_VIEW_CORE(name) int ged_##name##_core(struct ged *gedp, int argc, const char *argv[]);
GED_VIEW_CORE(view)
GED_VIEW_CORE(view_func)
GED_VIEW_CORE(print)
GED_VIEW_CORE(ae)
GED_VIEW_CORE(align)
GED_VIEW_CORE(lookat)
GED_VIEW_CORE(quat)
GED_VIEW_CORE(qvrot)
GED_VIEW_CORE(viewdir)
GED_VIEW_CORE(ypr)
GED_VIEW_CORE(orient)
GED_VIEW_CORE(setview)
GED_VIEW_CORE(rot)
GED_VIEW_CORE(mrot)
GED_VIEW_CORE(vrot)
GED_VIEW_CORE(arot)
GED_VIEW_CORE(rot_about)
GED_VIEW_CORE(rmat)
GED_VIEW_CORE(ae2dir)
GED_VIEW_CORE(dir2ae)
GED_VIEW_CORE(center)
GED_VIEW_CORE(eye)
GED_VIEW_CORE(eye_pos)
GED_VIEW_CORE(tra)
GED_VIEW_CORE(slew)
GED_VIEW_CORE(zoom)
GED_VIEW_CORE(scale)
GED_VIEW_CORE(size)
GED_VIEW_CORE(isize)
GED_VIEW_CORE(perspective)
GED_VIEW_CORE(pmat)
GED_VIEW_CORE(model2view)
GED_VIEW_CORE(model2view_lu)
GED_VIEW_CORE(model2grid_lu)
GED_VIEW_CORE(view2model)
GED_VIEW_CORE(view2model_lu)
GED_VIEW_CORE(view2model_vec)
GED_VIEW_CORE(view2grid_lu)
GED_VIEW_CORE(m2v_point)
GED_VIEW_CORE(v2m_point)
GED_VIEW_CORE(rot_point)
GED_VIEW_CORE(pmodel2view)
GED_VIEW_CORE(mat4x3pnt)
GED_VIEW_CORE(mat_ae)
GED_VIEW_CORE(mat_mul)
GED_VIEW_CORE(mat_scale_about_pnt)
GED_VIEW_CORE(autoview)
GED_VIEW_CORE(get_autoview)
GED_VIEW_CORE(saveview)
GED_VIEW_CORE(savekey)
GED_VIEW_CORE(get_eyemodel)
GED_VIEW_CORE(lod)
GED_VIEW_CORE(knob)
GED_VIEW_CORE(rect)
GED_VIEW_CORE(select)
GED_VIEW_CORE(rselect)
GED_VIEW_CORE(faceplate)
GED_VIEW_CORE(adc)
GED_VIEW_CORE(grid)
GED_VIEW_CORE(grid2model_lu)
GED_VIEW_CORE(grid2view_lu)
#undef GED_VIEW_CORE

// Rows of the view settings family: subcommand handlers over a view_subcmd_state (the grid
// and irect rows of faceplate take the faceplate context).
int ged_faceplate_grid(void *ds, int argc, const char **argv);
int ged_faceplate_irect(void *ds, int argc, const char **argv);
int ged_view_obj_row(void *ds, int argc, const char **argv);
int ged_view_gobjs_row(void *ds, int argc, const char **argv);
int ged_view_lod_row(void *ds, int argc, const char **argv);
/// The obj word of view_func (argv[0] is "obj").
int ged_view_func_obj(struct ged *gedp, int argc, const char *argv[]);

/// Reads a point from one word of three numbers or from three words (words excludes the
/// command name). bad_fmt names a bad word with "%c" (X, Y or Z) and "%s" (the word); 0 read,
/// 1 a bad word (message written), -1 a wrong form (nothing written).
int _ged_view_read_point(struct ged *gedp, int nwords, const char *words[], const char *bad_fmt,
                         vect_t out);
/// Writes "Usage: %s %s" with the command name and synopsis; returns GED_HELP when argc is 1,
/// else GED_ERROR.
int _ged_view_usage(struct ged *gedp, int argc, const char *argv[], const char *synopsis);
/// Reads one "%lf" number of the whole word; false when it does not read.
bool _ged_view_read_double(const char *word, double *out);
/// The local-to-base and base-to-local factors of the open database (1 each without one).
double _ged_local2base(const struct ged *gedp);
double _ged_base2local(const struct ged *gedp);

/// The common opening of a view command: context, (database,) view, command name; then the
/// result is emptied. Needs ged_checks_private.h.
#define GED_VIEW_PREAMBLE(gedp, argc, need_db)                                         \
    do {                                                                               \
        if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;                      \
        if ((need_db) && _ged_check_database(gedp) != GED_OK) return GED_ERROR;        \
        if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;                         \
        if ((argc) < 1) {                                                              \
            zu_vls_trunc((gedp)->ged_result, 0);                                       \
            return GED_CMD_NAME_MISSING(gedp);                                         \
        }                                                                              \
        zu_vls_trunc((gedp)->ged_result, 0);                                           \
    } while (0)

/// Appends a vector in the clamped "%g %g %g" form, zeros always without a sign.
void _ged_view_write_vect(struct ged *gedp, const vect_t v);

/// rmat and pmat: writes the matrix (no word), or replaces it with one word of 16 numbers and
/// updates the current view; fewer numbers give 1 without a message.
int _ged_view_matrix_cmd(struct ged *gedp, int argc, const char *argv[], mat_t target);
