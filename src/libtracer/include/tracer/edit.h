#pragma once
// Primitive editing: the edit context that holds one database object while it is changed, the
// processing of edit commands, knobs, snapping and the undo checkpoint, the editing table EDOBJ
// with its generic operations, and the edit descriptors with their JSON form.
//
// A caller creates a context for a full path, selects a command (rt_edit_set_edflag), fills
// e_para / e_inpara, the string slots or a mouse point, runs rt_edit_process, and writes the
// internal form back to the database itself. Lengths are millimetres inside the context and the
// database's local units at the interface.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/export.h>
#include <zu/external.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/view.h>

ZU_EXTERN_C_BEGIN

struct db_full_path;
struct db_i;
struct zn_tol;

// Callback of an edit context: (argc, argv, the data registered with it, a call-specific
// pointer); the library ignores the result.
typedef int (*rt_edit_clbk)(int argc, const char **argv, void *data, void *extra);

// Owned handle to four callback tables (modes -1, 0, 1, 2), each mapping an int key to a
// callback and its data pointer.
struct rt_edit_map;

// Number of numeric parameters and of string slots of a command, and a string slot's size.
#define RT_EDIT_MAXPARA 20
#define RT_EDIT_MAXSTR 5
#define RT_EDIT_STRLEN 512

// Generic edit command codes (edflag).
#define RT_EDIT_PRIM_TRANSLATE 1   // translate the primitive: move the keypoint to e_para
#define RT_EDIT_PRIM_SCALE 2   // scale the primitive about the keypoint
#define RT_EDIT_PRIM_ROTATE 3     // rotate the primitive about the keypoint
#define RT_EDIT_OBJ_ROTATE 6     // object edit: rotate to absolute angles
#define RT_EDIT_OBJ_TRANSLATE_XY 7
#define RT_EDIT_OBJ_TRANSLATE_X 8
#define RT_EDIT_OBJ_TRANSLATE_Y 9
#define RT_EDIT_OBJ_SCALE 10
#define RT_EDIT_OBJ_SCALE_X 11
#define RT_EDIT_OBJ_SCALE_Y 12
#define RT_EDIT_OBJ_SCALE_Z 13
#define RT_EDIT_OBJ_TRANSLATE_TO 14

// Callback keys fired by the library (always in mode 0).
#define RT_EDIT_KEY_MESSAGE 10   // msgs holds a message to show
#define RT_EDIT_KEY_REFUSED 20   // a command was refused or ended without its normal result
#define RT_EDIT_KEY_STATE 30     // the edit state changed (extra: pointer to int 0 or 1)
#define RT_EDIT_KEY_REDRAW 40    // after every processed edit
#define RT_EDIT_KEY_VIEW 50     // after a processed edit while update_count is nonzero

// The edit context on one database object; callers read and set its members directly.
struct rt_edit {
    struct rt_edit_map *callbacks;     // the caller's callbacks
    struct zu_vls *msgs;               // text the last operation wants shown
    struct rt_db_internal internal;    // the object in stored coordinates
    struct zu_ptbl comb_instances;     // combination instances ("comb inst tbl")
    struct zu_attribute_value_set options;  // editing options by name
    const struct zn_tol *tolerance;    // the caller's tolerance
    struct db_i *database;             // database of the object; null when unbound
    struct zview *edit_view;           // the caller's view, or null
    struct zv_knobs knobs;             // knob rates and absolute values

    int edflag;                        // selected edit command code; 0 none
    int edmode;                        // class of the selected command; -1 none
    fastf_t es_scale;                  // incremental factor of a pending scale
    mat_t rot_step;                    // incremental rotation of a pending rotation
    mat_t object_mat;                  // accumulated object (matrix) edit
    mat_t object_view_mat;             // model2view x object_mat
    fastf_t object_scale_x;
    fastf_t object_scale_y;
    fastf_t object_scale_z;
    fastf_t object_scale_all;
    fastf_t prim_scale;                // accumulated knob and mouse scale
    mat_t prim_rot;                    // accumulated absolute rotation
    int keypoint_locked;               // nonzero: processing keeps keypoint_pos
    point_t keypoint_pos;              // keypoint, model coordinates
    const char *keypoint_name;         // name of the keypoint in use
    int e_mvalid;                      // nonzero: e_mpoint holds a mouse point
    vect_t e_mpoint;                   // the mouse point, model coordinates
    int e_inpara;                      // number of values in e_para
    fastf_t e_para[RT_EDIT_MAXPARA];   // numeric parameters, local units
    int str_count;                     // one more than the highest string slot set
    char str_args[RT_EDIT_MAXSTR][RT_EDIT_STRLEN];  // string parameters
    mat_t path_inv;                    // inverse of path_mat
    mat_t path_mat;                    // stored to model coordinates along the path
    point_t axes_pos;                  // edit axes position, model coordinates
    point_t axes_pos_now;              // current edit axes position
    fastf_t base2local;                // millimetres to local units
    fastf_t local2base;                // local units to millimetres
    int update_count;                  // processed edits that changed something
    void *vlist_free;                  // the caller's vector-list free list
    int model_coords;                  // nonzero: typed positions and rotations in model terms
    void *prim_state;                  // per-primitive edit state
    int snap;                          // nonzero: snap view points to the grid
    fastf_t snap_spacing;              // grid spacing of snapping
    struct zu_external checkpoint;     // the object saved by rt_edit_checkpoint
    void *clbk_scratch;                // temporary of an editor while it runs a callback
    int prim_state_type;               // type id of the row that made prim_state; -1 none
};

// Context --------------------------------------------------------------------------------------

// A new context bound to the last object of `path` in `dbip` (both may be null: unbound); null
// when the object cannot be read or the path's matrix is singular.
RT_EXPORT struct rt_edit *rt_edit_create(struct db_full_path *path, struct db_i *dbip,
                                         const struct zn_tol *tol, struct zview *view);

// Frees the context and everything it owns; null is ignored.
RT_EXPORT void rt_edit_destroy(struct rt_edit *s);

// Returns the context to the unbound state; null is ignored.
RT_EXPORT void rt_edit_reset(struct rt_edit *s);

// Resets the context and binds it to another object; 0, or 1 for a null context, an object that
// cannot be read or a singular path matrix.
RT_EXPORT int rt_edit_reinit(struct rt_edit *s, struct db_full_path *path, struct db_i *dbip,
                             const struct zn_tol *tol, struct zview *view);

// Selects an edit command: edflag = flag and edmode its class.
RT_EXPORT void rt_edit_set_edflag(struct rt_edit *s, int flag);

// Copies `str` (at most 511 characters) into string slot 0..4; other slots are ignored.
RT_EXPORT void rt_edit_set_str(struct rt_edit *s, unsigned int slot, const char *str);

// Stores an editing option; 1 replaced (or a null argument), 2 added.
RT_EXPORT int rt_edit_set_opt(struct rt_edit *s, const char *name, const char *value);

// The option's value, or null.
RT_EXPORT const char *rt_edit_get_opt(struct rt_edit *s, const char *name);

// A new callback map with empty tables.
RT_EXPORT struct rt_edit_map *rt_edit_map_create(void);

// Frees a callback map; null is ignored.
RT_EXPORT void rt_edit_map_destroy(struct rt_edit_map *m);

// Empties the four tables; 0.
RT_EXPORT int rt_edit_map_clear(struct rt_edit_map *m);

// Registers (callback, data) under key in the table of `mode`; key 0 empties that table and a
// null callback removes the key. Always 0.
RT_EXPORT int rt_edit_map_clbk_set(struct rt_edit_map *m, int key, int mode, rt_edit_clbk f,
                                   void *data);

// Fills *f and *data with the key's entry: 0 found (or a null pointer argument, nothing
// written), 1 not found.
RT_EXPORT int rt_edit_map_clbk_get(rt_edit_clbk *f, void **data, struct rt_edit_map *m, int key,
                                   int mode);

// Copies every entry of `src` into `dest`, table by table, replacing equal keys; 0.
RT_EXPORT int rt_edit_map_copy(struct rt_edit_map *dest, struct rt_edit_map *src);

// The integer value of a typed number: truncated toward zero, saturated at the type's bounds,
// NaN gives 0. Every editor turns e_para values into integers through these.
RT_EXPORT int rt_edit_para_to_int(fastf_t v);
RT_EXPORT size_t rt_edit_para_to_size(fastf_t v);

// Processing -----------------------------------------------------------------------------------

// Runs the selected command through the object's row and fires the callback keys.
RT_EXPORT void rt_edit_process(struct rt_edit *s);

// Computes a keypoint through the object's row into `pt`, updating *strp with the name used.
RT_EXPORT void rt_get_solid_keypoint(struct rt_edit *s, point_t *pt, const char **strp,
                                     const mat_t mat);

// Parses one knob command into the context's knobs; 0 accepted, 1 refused.
RT_EXPORT int rt_edit_knob_cmd_process(struct rt_edit *s, vect_t *rvec, int *do_rot,
                                       vect_t *tvec, int *do_tran, int *do_sca, struct zview *v,
                                       const char *cmd, fastf_t f, char origin, int incr_flag,
                                       int tag);

// Applies a knob rotation in coordinates `coords` about `rotate_about`.
RT_EXPORT void rt_knob_edit_rot(struct rt_edit *s, char coords, char rotate_about,
                                int matrix_edit, const mat_t mat);

// Applies a knob translation (local units).
RT_EXPORT void rt_knob_edit_tran(struct rt_edit *s, char coords, int matrix_edit,
                                 const vect_t tvec);

// Applies the knobs' absolute scale.
RT_EXPORT void rt_knob_edit_sca(struct rt_edit *s, int matrix_edit);

// Snaps the view point (x, y) to the context's grid when snapping is on.
RT_EXPORT void rt_edit_snap_point(fastf_t *pt, const struct rt_edit *s);

// Saves the object; 0, or 1 when it cannot be exported or the context is null.
RT_EXPORT int rt_edit_checkpoint(struct rt_edit *s);

// Restores the saved object; 0, or 1 without a checkpoint, on a failed import or a null context.
RT_EXPORT int rt_edit_revert(struct rt_edit *s);

// Editing table ----------------------------------------------------------------------------------

// One row of a primitive's edit menu; the first row is the title, a row with label "" ends it.
struct edit_menu_row {
    const char *menu_string;
    void (*menu_func)(struct rt_edit *s, int code);
    int menu_arg;
};

struct rt_edit_prim_desc;

// One row of EDOBJ: a primitive type's editing operations; null slots are not offered.
struct rt_edit_functab {
    uint32_t magic;  // RT_FUNCTAB_MAGIC, 0 in the end row
    char ft_name[17];
    char ft_label[9];

    void (*ft_edit_labels)(int *num_lines, point_t *lines, struct rt_point_labels *pl,
                           int max_pl, const mat_t xform, struct rt_edit *s,
                           const struct zn_tol *tol);
    const char *(*ft_edit_keypoint)(point_t *pt, const char *keystr, const mat_t mat,
                                    struct rt_edit *s, const struct zn_tol *tol);
    void (*ft_edit_axes_pos)(struct rt_edit *s, const struct rt_db_internal *ip);
    void (*ft_edit_write_params)(struct zu_vls *p, const struct rt_db_internal *ip,
                                 const struct zn_tol *tol, fastf_t base2local);
    int (*ft_edit_read_params)(struct rt_db_internal *ip, const char *fc,
                               const struct zn_tol *tol, fastf_t local2base);
    int (*ft_edit)(struct rt_edit *s);
    int (*ft_edit_xy)(struct rt_edit *s, const vect_t mousevec);
    void *(*ft_prim_edit_create)(struct rt_edit *s);
    void (*ft_prim_edit_destroy)(void *state);
    void (*ft_prim_edit_reset)(struct rt_edit *s);
    int (*ft_menu_str)(struct zu_vls *m, const struct rt_db_internal *ip,
                       const struct zn_tol *tol);
    void (*ft_set_edit_mode)(struct rt_edit *s, int mode);
    struct edit_menu_row *(*ft_menu_item)(const struct zn_tol *tol);
    const struct rt_edit_prim_desc *(*ft_edit_desc)(void);
    int (*ft_edit_get_params)(struct rt_edit *s, int cmd_id, fastf_t *vals);
};

// The editing table: rows 0 to ID_MAXIMUM by primitive id, then the end row.
RT_EXPORT extern const struct rt_edit_functab EDOBJ[ID_MAXIMUM + 2];

// Generic operations ---------------------------------------------------------------------------

// Keypoint slot: the OBJ keypoint of the wanted name, or of "V" when the type does not know it.
RT_EXPORT const char *rt_edit_generic_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                                               struct rt_edit *s, const struct zn_tol *tol);

// Menu text slot: " {{label} {}}" for the title and each row up to the first without handler;
// 0, or 1 for a null text or internal.
RT_EXPORT int rt_edit_generic_menu_str(struct zu_vls *m, const struct rt_db_internal *ip,
                                       const struct zn_tol *tol);

// Edit slot for the generic flags 1-3 and 6-14; other flags are refused with a message, key 20
// and 1.
RT_EXPORT int rt_edit_generic_edit(struct rt_edit *s);

// Mouse edit slot for the generic flags; 0 done, 1 refused.
RT_EXPORT int rt_edit_generic_xy(struct rt_edit *s, const vect_t mousevec);

// Translates the primitive so that its keypoint lands at e_para (local units).
RT_EXPORT void rt_edit_generic_translate(struct rt_edit *s);

// Scales the primitive about its keypoint by e_para[0] or the pending es_scale; 0 or 1.
RT_EXPORT int rt_edit_generic_scale(struct rt_edit *s);

// Rotates the primitive to the absolute angles of e_para or by the pending rot_step.
RT_EXPORT void rt_edit_generic_rotate(struct rt_edit *s);

// Object scale of flags 10 to 13 by a mouse or keypad value.
RT_EXPORT void mscale_xy(struct rt_edit *s, fastf_t val);

// Object translation of flags 7 to 9 to the view point `pos_view`; the point used into `pos`.
RT_EXPORT void rt_edit_object_translate_xy(vect_t pos, struct rt_edit *s, const vect_t pos_view);

// Primitive translation following the mouse; the view point used into `pos_view`.
RT_EXPORT void rt_edit_prim_translate_xy(vect_t pos_view, struct rt_edit *s,
                                         const vect_t mousevec);

// Records the view point's offset in the knobs' absolute translations.
RT_EXPORT void rt_edit_update_knob_tran(struct rt_edit *s, const vect_t pos_view);

// Mouse rotation of the primitive (matrix_edit 0) or of the object (1).
RT_EXPORT void rt_edit_mouse_rotate(struct rt_edit *s, const vect_t mousevec, int matrix_edit);

// Edit descriptors ---------------------------------------------------------------------------------

// Parameter types of a descriptor.
#define RT_EDIT_PARAM_SCALAR 1
#define RT_EDIT_PARAM_INTEGER 2
#define RT_EDIT_PARAM_BOOLEAN 3
#define RT_EDIT_PARAM_POINT 4
#define RT_EDIT_PARAM_VECTOR 5
#define RT_EDIT_PARAM_STRING 6
#define RT_EDIT_PARAM_ENUM 7
#define RT_EDIT_PARAM_COLOR 8
#define RT_EDIT_PARAM_MATRIX 9

// The bound that means "no bound".
#define RT_EDIT_PARAM_NO_LIMIT (-1.7976931348623157e308)

// One typed parameter of an edit command.
struct rt_edit_param_desc {
    const char *name;
    const char *label;
    int type;            // RT_EDIT_PARAM_*
    int index;           // first e_para element, or the string slot
    double range_min;    // RT_EDIT_PARAM_NO_LIMIT: none
    double range_max;
    const char *units;   // "length", "degrees", ... or null
    int nenum;
    const char *const *enum_labels;
    const int *enum_ids;
    const char *prim_field;  // field a string parameter fills, or null
};

// One edit command of a primitive type.
struct rt_edit_cmd_desc {
    int cmd_id;
    const char *label;
    const char *category;
    int nparam;
    const struct rt_edit_param_desc *params;
    int interactive;
    int display_order;
    const char *applies_to;  // comma-separated standard forms, or null for every object
};

// The edit commands of a primitive type.
struct rt_edit_prim_desc {
    const char *prim_type;
    const char *prim_label;
    int ncmd;
    const struct rt_edit_cmd_desc *cmds;
};

// Appends the descriptor as JSON; 0, or 1 for a null argument.
RT_EXPORT int rt_edit_prim_desc_to_json(struct zu_vls *out, const struct rt_edit_prim_desc *d);

// Appends the descriptor of type `type_id` as JSON; 1 for a null output, an id above 46 or a
// type without descriptor.
RT_EXPORT int rt_edit_type_to_json(struct zu_vls *out, int type_id);

ZU_EXTERN_C_END
