#pragma once
// The bot command family's shared record and helpers: the per-invocation record of the bot
// dispatcher, the loading step, the index-list parser, the subcommand entries and the helpers
// that keep every vertex read through a face index inside the mesh.

#include <geocmd/ged.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/cmd.h>
#include <zu/color.h>
#include <zu/list.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include <set>
#include <string>

struct directory;
struct zv_vlblock;

/// One invocation of the bot command.
struct bot_state {
    struct ged *gedp = nullptr;               ///< the context running the command
    struct rt_db_internal *intern = nullptr;  ///< the loaded object, owned; null until loaded
    struct directory *dp = nullptr;           ///< the loaded object's entry
    struct zv_vlblock *vbp = nullptr;         ///< drawing block made for -V and plot, owned
    struct zu_color *color = nullptr;         ///< plotting colour of -C, owned
    int verbosity = 0;                        ///< 1 with -v
    int visualize = 0;                        ///< 1 with -V
    std::string solid_name;                   ///< the name last given to bot_load_object
    const struct zu_cmdtab *cmds = nullptr;   ///< the subcommand table
    struct zu_opt_desc *gopts = nullptr;      ///< the dispatcher's options
    struct zu_list *vlfree = nullptr;         ///< where drawing blocks take their chunks
};

/// The ordered set of indices bot_parse_indices fills.
using bot_index_set = std::set<int>;

/// Loads the named object into the record: 0, or 1 after a message in the result string.
int bot_load_object(struct bot_state *gb, const char *name);
/// Adds the indices the words denote to the set: 0, or 1 after a message in msgs.
int bot_parse_indices(bot_index_set &indices, struct zu_vls *msgs, int argc, const char **argv);

/// The loaded object's mesh (the loading step has checked its type).
struct rt_bot_internal *bot_mesh(struct bot_state *gb);
/// True when every face names three vertices of the mesh.
bool bot_faces_in_range(const struct rt_bot_internal *bot);
/// True when face f names three vertices of the mesh.
bool bot_face_in_range(const struct rt_bot_internal *bot, size_t f);

/// Answers --print-help ("%s\n%s\n") and --print-purpose ("%s\n") when argc is 2: true when it
/// answered.
bool bot_doc_request(struct zu_vls *out, int argc, const char **argv, const char *usage,
                     const char *purpose);

/// Publishes a drawing block under name: as a view object when the context draws through the
/// drawing state, else as display-only objects.
void bot_publish_vlblock(struct ged *gedp, struct zv_vlblock *vbp, const char *name);

// Subcommands of the bot dispatcher.
int bot_check_cmd(void *bs, int argc, const char **argv);
int bot_dump_cmd(void *bs, int argc, const char **argv);
int bot_extrude_cmd(void *bs, int argc, const char **argv);
int bot_get_cmd(void *bs, int argc, const char **argv);
int bot_info_cmd(void *bs, int argc, const char **argv);
int bot_isect_cmd(void *bs, int argc, const char **argv);
int bot_pick_cmd(void *bs, int argc, const char **argv);
int bot_plot_cmd(void *bs, int argc, const char **argv);
int bot_stat_cmd(void *bs, int argc, const char **argv);
int bot_subd_cmd(void *bs, int argc, const char **argv);
int bot_vertex_cmd(void *bs, int argc, const char **argv);
/// The subdivided copy of the mesh by scheme (1 Loop, 2 √3, 3 interpolating √3, 4 butterfly,
/// 5 midpoint, any other Loop) and level count, as a new solid BoT; null after "WARNING: BoT
/// subdivision failed.\n" in the result string.
struct rt_bot_internal *bot_subdivide(struct ged *gedp, const struct rt_bot_internal *bot,
                                      int scheme, int levels);

// Element handlers of info and pick.
struct bot_info_context {
    struct zu_vls *vls;
    struct rt_bot_internal *bot;
    const struct zu_cmdtab *cmds;
};
struct bot_pick_context {
    struct bot_state *gb;
    struct zu_vls *vls;
    const struct zu_cmdtab *cmds;
};
int bot_info_v_cmd(void *ctx, int argc, const char **argv);
int bot_info_f_cmd(void *ctx, int argc, const char **argv);
int bot_pick_v_cmd(void *ctx, int argc, const char **argv);
int bot_pick_e_cmd(void *ctx, int argc, const char **argv);
int bot_pick_f_cmd(void *ctx, int argc, const char **argv);

/// The pick ray from six values, or from the current view with no value: 0, or 1 after a
/// message.
int bot_pick_ray(struct bot_pick_context *pc, int argc, const char **argv, double point[3],
                 double dir[3], double scale);

// Commands of the plug-in manifest.
extern "C" {
int bot_command(struct ged *gedp, int argc, const char *argv[]);
int ged_bot_dump_core(struct ged *gedp, int argc, const char *argv[]);
int ged_dbot_dump_core(struct ged *gedp, int argc, const char *argv[]);
int ged_find_bot_edge_core(struct ged *gedp, int argc, const char *argv[]);
int ged_find_bot_pnt_core(struct ged *gedp, int argc, const char *argv[]);
int ged_get_bot_edges_core(struct ged *gedp, int argc, const char *argv[]);
}
