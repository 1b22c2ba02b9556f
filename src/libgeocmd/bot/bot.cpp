// The bot command: its options, the choice of subcommand, the loading step shared by the
// subcommands.

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/plot.h>
#include <zn/defines.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <cstring>
#include <vector>

#include "bot_edit.h"
#include "bot_private.h"

namespace {

const char kUsage[] = "[options] <objname> subcommand [args]";

const struct zu_cmdtab kSubcommands[] = {
    {"check", bot_check_cmd},  {"chull", bot_chull_cmd},    {"decimate", bot_decimate_cmd},
    {"dump", bot_dump_cmd},    {"exterior", bot_exterior_cmd}, {"extrude", bot_extrude_cmd},
    {"flip", bot_flip_cmd},    {"get", bot_get_cmd},         {"info", bot_info_cmd},
    {"isect", bot_isect_cmd},  {"pca", bot_pca_cmd},         {"pick", bot_pick_cmd},
    {"plot", bot_plot_cmd},    {"remesh", bot_remesh_cmd},   {"repair", bot_repair_cmd},
    {"set", bot_set_cmd},      {"smooth", bot_smooth_cmd},   {"split", bot_split_cmd},
    {"stat", bot_stat_cmd},    {"strip", bot_strip_cmd},     {"subd", bot_subd_cmd},
    {"sync", bot_sync_cmd},    {"vertex", bot_vertex_cmd},   {nullptr, nullptr}};

// The -C converter: a new zeroed colour, parsed in place (a colour of an earlier -C is let go).
int color_option(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    auto **slot = static_cast<zu_color **>(target);
    if (*slot) zu_free(*slot, "bot color");
    *slot = static_cast<zu_color *>(zu_calloc(1, sizeof(zu_color), "bot color"));
    return zu_opt_color(msgs, argc, argv, *slot);
}

}  // namespace

// ---- Shared helpers ----

struct rt_bot_internal *bot_mesh(struct bot_state *gb) {
    return static_cast<rt_bot_internal *>(gb->intern->idb_ptr);
}

bool bot_face_in_range(const struct rt_bot_internal *bot, size_t f) {
    if (f >= bot->num_faces || !bot->faces) return false;
    for (int k = 0; k < 3; ++k) {
        const int v = bot->faces[3 * f + k];
        if (v < 0 || static_cast<size_t>(v) >= bot->num_vertices) return false;
    }
    return bot->vertices != nullptr;
}

bool bot_faces_in_range(const struct rt_bot_internal *bot) {
    for (size_t f = 0; f < bot->num_faces; ++f)
        if (!bot_face_in_range(bot, f)) return false;
    return true;
}

bool bot_doc_request(struct zu_vls *out, int argc, const char **argv, const char *usage,
                     const char *purpose) {
    if (argc != 2 || !argv[1]) return false;
    if (std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(out, "%s\n%s\n", usage, purpose);
        return true;
    }
    if (std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(out, "%s\n", purpose);
        return true;
    }
    return false;
}

void bot_publish_vlblock(struct ged *gedp, struct zv_vlblock *vbp, const char *name) {
    if (gedp->ged_new_draw)
        zv_vlblock_obj(vbp, gedp->ged_current_view, name);
    else
        _ged_cvt_vlblock_to_solids(gedp, vbp, name, 0);
}

int bot_load_object(struct bot_state *gb, const char *name) {
    struct ged *gedp = gb->gedp;
    gb->dp = db_lookup(gedp->dbip, name, 1);
    if (!gb->dp) {
        zu_vls_printf(gedp->ged_result, ": %s is not a solid or does not exist in database", name);
        return 1;
    }
    if (gb->dp->d_addr == RT_DIR_PHONY_ADDR) {
        zu_vls_printf(gedp->ged_result, ": %s is not a real solid", name);
        return 1;
    }
    gb->solid_name = name;
    // A second load within one invocation replaces the first object.
    if (gb->intern) {
        rt_db_free_internal(gb->intern);
        zu_free(gb->intern, "rt_db_internal");
    }
    gb->intern =
        static_cast<rt_db_internal *>(zu_calloc(1, sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(gb->intern);
    if (rt_db_get_internal(gb->intern, gb->dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return 1;
    }
    if (gb->intern->idb_minor_type != ID_BOT || !gb->intern->idb_ptr) {
        zu_vls_printf(gedp->ged_result, ": object %s is not of type bot\n", gb->solid_name.c_str());
        return 1;
    }
    RT_BOT_CK_MAGIC(bot_mesh(gb));
    return 0;
}

// ---- The command ----

extern "C" int bot_command(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc == 0 || !argv) return 1;
    zu_vls_trunc(gedp->ged_result, 0);

    bot_state gb;
    gb.gedp = gedp;
    gb.cmds = kSubcommands;
    gb.vlfree = &rt_vlfree;
    int help = 0;
    zu_color *color = nullptr;
    struct zu_opt_desc options[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"v", "verbose", "", nullptr, &gb.verbosity, "Verbose output"},
        {"V", "visualize", "", nullptr, &gb.visualize, "Visualize results"},
        {"C", "color", "r/g/b", color_option, &color, "Set plotting color"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    gb.gopts = options;
    auto release_color = [&]() {
        if (color) zu_free(color, "bot color");
        color = nullptr;
    };

    if (argc == 1) {
        _ged_subcmd_help(gedp, options, kSubcommands, "bot", kUsage, &gb, 0, nullptr);
        return 0;
    }

    // The subcommand is the first word naming a row of the table; k is its place after "bot".
    int k = -1;
    for (int j = 1; j < argc; ++j) {
        if (argv[j] && zu_cmd_valid(kSubcommands, argv[j]) == 0) {
            k = j - 1;
            break;
        }
    }
    const size_t opt_words = k < 0 ? static_cast<size_t>(argc - 1) : static_cast<size_t>(k);
    // The parser reorders what it is given; it works on a copy so that argv stays the caller's.
    std::vector<const char *> words(argv + 1, argv + 1 + opt_words);
    words.push_back(nullptr);
    const int parsed = zu_opt_parse(nullptr, opt_words, words.data(), options);

    if (help) {
        if (k >= 0)
            _ged_subcmd_help(gedp, options, kSubcommands, "bot", kUsage, &gb, argc - 1 - k,
                             argv + 1 + k);
        else
            _ged_subcmd_help(gedp, options, kSubcommands, "bot", kUsage, &gb, 0, nullptr);
        release_color();
        return 0;
    }
    if (k < 0) {
        zu_vls_printf(gedp->ged_result, ": no valid subcommand specified\n");
        _ged_subcmd_help(gedp, options, kSubcommands, "bot", kUsage, &gb, 0, nullptr);
        release_color();
        return 1;
    }
    if (parsed < 0) {
        _ged_subcmd_help(gedp, options, kSubcommands, "bot", kUsage, &gb, 0, nullptr);
        release_color();
        return 1;
    }

    // The subcommand word and what follows it, with the subcommand word first.
    const int sub_argc = argc - 1 - k;
    const char **sub_argv = argv + 1 + k;

    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        release_color();
        return 1;
    }
    if (gb.visualize || std::strcmp(sub_argv[0], "plot") == 0) {
        if (!ged_dl(gedp)) {
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
            release_color();
            return 1;
        }
        gb.vbp = zv_vlblock_init(gb.vlfree, 32);
    }

    gb.color = color;
    color = nullptr;
    int ret = 1;
    if (zu_cmd(kSubcommands, sub_argc, sub_argv, 0, &gb, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined", sub_argv[0]);
        ret = 1;
    }

    if (gb.intern) {
        rt_db_free_internal(gb.intern);
        zu_free(gb.intern, "rt_db_internal");
    }
    if (gb.vbp) zv_vlblock_free(gb.vbp);
    if (gb.color) zu_free(gb.color, "bot color");
    return ret;
}
