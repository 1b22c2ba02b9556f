#pragma once
// The shared frame of the pipe and metaball point commands: the opening checks, the object
// path, reading in the path's frame and writing back in the object's own.

#include <geocmd/ged.h>
#include <zn/defines.h>

struct directory;
struct rt_db_internal;
struct zu_list;

/// The forms of a point command: a fixed argument count (count2 a second one, or 0), or the
/// "[-r] obj index pt" form of the move commands.
struct ged_ptedit_form {
    const char *usage;
    int count1;
    int count2;
    bool move_form;
    bool needs_view;
};

/// Runs the opening checks, the usage and the path checks; GED_OK with the object's entry and,
/// for the move form, whether "-r" was given (argv then starts at the path, as *args).
int _ged_ptedit_open(struct ged *gedp, int argc, const char *argv[], const ged_ptedit_form &form,
                     struct directory **dp, bool *relative, const char ***args);

/// The parsed arguments of a move or delete command.
struct ged_ptedit_args {
    struct directory *dp = nullptr;  ///< the object's entry
    bool relative = false;           ///< "-r" given
    const char **args = nullptr;     ///< from the path on
    int index = 0;                   ///< the point's index
    point_t pt = {0, 0, 0};          ///< the move's point, in base units
};

/// The opening of the move form ("[-r] obj index pt") and, with move_form unset, of the delete
/// form ("obj index"): the checks, the index ("<cmd>: bad <kind> index - <text>") and the point
/// in base units; GED_OK or the code to return.
int _ged_ptedit_index_open(struct ged *gedp, int argc, const char *argv[], const char *usage,
                           bool move_form, const char *kind, ged_ptedit_args *a);

/// "<cmd>: bad <kind> index - <text>" into the result; GED_ERROR.
int _ged_ptedit_bad_index(struct ged *gedp, const char *cmd, const char *kind, const char *text);

/// Reads "%lf %lf %lf" from one argument; GED_ERROR with "<cmd>: bad point - <text>".
int _ged_ptedit_point(struct ged *gedp, const char *cmd, const char *text, point_t pt);

/// Reads the object of a path in the path's frame, which is returned; GED_ERROR with the
/// reader's message, or with type_msg when the object is not of kind id.
int _ged_ptedit_read(struct ged *gedp, const char *path, int id, const char *type_msg,
                     struct rt_db_internal *intern, mat_t frame);

/// Reads the object by its entry, without the path's matrices; GED_ERROR with "<cmd>: failed to
/// get internal for <path>", or "<path> is not a <kind>" when it is not of kind id.
int _ged_ptedit_read_plain(struct ged *gedp, const char *cmd, const char *path,
                           struct directory *dp, int id, const char *kind,
                           struct rt_db_internal *intern);

/// Writes the object back; GED_OK or GED_ERROR ("Database write failure.").
int _ged_ptedit_put(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern);

/// Carries every point of the list back out of the path's frame (offset: where the point lies
/// in each record) and writes the object; GED_OK or GED_ERROR ("Database write failure.").
int _ged_ptedit_write(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern,
                      struct zu_list *points, size_t offset, const mat_t frame);

/// The model point of a screen position at the view depth of a reference point (depth 0
/// without one).
void _ged_ptedit_screen_point(struct ged *gedp, const point_t screen, const fastf_t *reference,
                              point_t out);
