// The brep command: options, the choice of subcommand, loading the object, the main table, the
// nested-table entries, the plot hand-over and the index-list reader.

#include <cstring>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <tracer/functab.h>
#include <tracer/plot.h>
#include <tracer/prim/brep.h>
#include <tracer/wdb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <dbwrite/wdb.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include "brep_private.h"

namespace {

const char kUsage[] = "[options] <objname> subcommand [args]";

// Purposes of the rows whose handlers live here.
const char kGeoPurpose[] = "NURBS geometry editing support for brep objects";
const char kPickPurpose[] = "graphically identify components of the BRep object";
const char kPlotPurpose[] = "visualize specific components of a BRep object";

// Rows are matched by name and listed in this order by the help. The null row ends the table:
// brep_list_table walks until it meets a null command, so a new row must go above it.
const struct zu_cmdtab kMainTable[] = {{"bool", brep_bool_cmd},
                                       {"bot", brep_bot_cmd},
                                       {"bots", brep_bots_cmd},
                                       {"brep", brep_brep_cmd},
                                       {"csg", brep_csg_cmd},
                                       {"dump", brep_dump_cmd},
                                       {"flip", brep_flip_cmd},
                                       {"geo", brep_geo_cmd},
                                       {"info", brep_info_cmd},
                                       {"intersect", brep_intersect_cmd},
                                       {"pick", brep_pick_cmd},
                                       {"plate_mode", brep_plate_mode_cmd},
                                       {"plot", brep_plot_cmd},
                                       {"repair", brep_repair_cmd},
                                       {"selection", brep_selection_cmd},
                                       {"solid", brep_solid_cmd},
                                       {"split", brep_split_cmd},
                                       {"shrink_surfaces", brep_shrink_surfaces_cmd},
                                       {"tikz", brep_tikz_cmd},
                                       {"valid", brep_valid_cmd},
                                       {"topo", brep_topo_cmd},
                                       {nullptr, nullptr}};

// The -C converter: a new colour for every use (the previous one is released).
int color_option(struct zu_vls *msgs, size_t argc, const char **argv, void *target) {
    auto **slot = static_cast<zu_color **>(target);
    auto *c = static_cast<zu_color *>(zu_calloc(1, sizeof(zu_color), "brep color"));
    const int used = zu_opt_color(msgs, argc, argv, c);
    // A bad colour releases the fresh block and leaves the slot as it was, so a colour from an
    // earlier -C survives and is still released by brep_command.
    if (used < 0) {
        zu_free(c, "brep color");
        return used;
    }
    if (*slot) zu_free(*slot, "brep color");
    *slot = c;
    return used;
}

// Clearing the pointer makes a second call harmless, and a run without -C passes through with a
// null colour.
void free_color(zu_color **c) {
    if (*c) zu_free(*c, "brep color");
    *c = nullptr;
}

}  // namespace

// ---- Shared helpers ----

struct zu_vls *brep_result(brep_cmd_context *gb) {
    return gb->ged_context->ged_result;
}

// Gives null for an object of another type or with no data. The ON_Brep is borrowed from
// gb->internal, which brep_command frees once the handler returns, so a handler must not free it
// or keep it longer.
ON_Brep *brep_of(const brep_cmd_context *gb) {
    if (gb->internal.idb_minor_type != ID_BREP || !gb->internal.idb_ptr) return nullptr;
    const auto *bi = static_cast<const rt_brep_internal *>(gb->internal.idb_ptr);
    RT_BREP_CK_MAGIC(bi);
    return bi->brep;
}

// Handlers call this after answering the help probes and return 1 when it fails; the message is
// already in the result by then.
bool brep_require(brep_cmd_context *gb) {
    if (gb->internal.idb_minor_type == ID_BREP) return true;
    zu_vls_printf(brep_result(gb), ": object %s is not of type brep\n", gb->object_name.c_str());
    return false;
}

// Answers the two help probes for a subcommand without a nested table. True means the reply is
// written and the handler should stop. The exact count of 2 matters: {"info", "--print-help"} is a
// probe, while the same words followed by another argument are an ordinary call.
bool brep_leaf_probe(brep_cmd_context *gb, int argc, const char **argv, const char *usage,
                     const char *purpose) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(brep_result(gb), "%s\n", purpose);
        return true;
    }
    if (std::strcmp(argv[1], "--print-help") == 0) {
        zu_vls_printf(brep_result(gb), "%s\n%s\n", usage, purpose);
        return true;
    }
    return false;
}

// Sends the collected plots to the new scene objects or the older solids, as ged_new_draw selects.
// The block stays with gb and is released at the end of brep_command, so callers must not free it.
void brep_hand_over_plots(brep_cmd_context *gb, const char *name) {
    struct ged *gedp = gb->ged_context;
    if (gedp->ged_new_draw) {
        zv_vlblock_obj(gb->plots, gedp->ged_current_view, name);
    } else {
        _ged_cvt_vlblock_to_solids(gedp, gb->plots, name, 0);
    }
}

int brep_write(brep_cmd_context *gb, const char *name, const ON_Brep *brep) {
    struct rt_wdb *w = wdb_dbopen(gb->ged_context->dbip, RT_WDB_TYPE_DB_DEFAULT);
    // A writer that cannot be opened gives 1; otherwise mk_brep's own status is passed through
    // unchanged.
    return w ? mk_brep(w, name, brep) : 1;
}

// Writes the row name and tabs, then lets the handler finish the line by answering
// --print-purpose. The handlers here answer into the command result, so out must be that same
// string for names and purposes to line up.
void brep_list_table(struct zu_vls *out, const struct zu_cmdtab *table, void *ctx,
                     const char *tabs) {
    for (const zu_cmdtab *row = table; row->command; ++row) {
        zu_vls_printf(out, "  %s%s", row->command, tabs);
        const char *probe[] = {row->command, "--print-purpose", nullptr};
        row->handler(ctx, 2, probe);
    }
}

// Looks the name up in the table and runs its handler with --print-help. Neither status is
// examined, so this function reports nothing itself when the name matches no row.
void brep_row_help(const struct zu_cmdtab *table, void *ctx, const char *name) {
    const char *probe[] = {name, "--print-help", nullptr};
    int ret = 0;
    zu_cmd(table, 2, probe, 0, ctx, &ret);
}

// Runs one row of a nested table. In a normal call argv[0] is the nested subcommand; in a help
// call argv[0] is the word before --print-help and is not looked up. An empty call lists the table
// and succeeds, while an unknown name lists it and returns 1.
int brep_nested_run(struct zu_vls *out, const struct zu_cmdtab *table, void *ctx,
                    const char *usage, const char *tabs, int argc, const char **argv) {
    auto usage_and_list = [&]() {
        zu_vls_printf(out, "%s", usage);
        zu_vls_printf(out, "Available subcommands:\n");
        brep_list_table(out, table, ctx, tabs);
    };
    if (argc == 0) {
        usage_and_list();
        return 0;
    }
    // This comes before the row lookup. {"geo", "--print-help"} prints the whole list, and {"geo",
    // "--print-help", "x"} asks row x for its own help.
    if (argc >= 2 && std::strcmp(argv[1], "--print-help") == 0) {
        if (argc == 2)
            usage_and_list();
        else
            brep_row_help(table, ctx, argv[2]);
        return 0;
    }
    if (zu_cmd_valid(table, argv[0]) == 0) {
        // Starting at 1 means a run that leaves the status unset counts as a failure.
        int ret = 1;
        if (zu_cmd(table, argc, argv, 0, ctx, &ret) != 0) return 1;
        return ret;
    }
    zu_vls_printf(out, "invalid subcommand \"%s\" specified\n", argv[0]);
    usage_and_list();
    return 1;
}

// ---- Entries of the nested tables kept here ----

int brep_geo_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    // The probes come before brep_require because help can be asked for with no object loaded, or
    // with an object of another type.
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(brep_result(gb), "%s\n", kGeoPurpose);
        return 0;
    }
    // Help passes argv unshifted so that --print-help stays at index 1. The normal call below
    // drops the first word, so "geo x 3" arrives as {"x", "3"} and a bare "geo" arrives with argc
    // 0.
    if (argc >= 2 && std::strcmp(argv[1], "--print-help") == 0) return geo_dispatch(gb, argc, argv);
    if (!brep_require(gb)) return 1;
    // Written ahead of the dispatch, so the note leads the output of ordinary calls and stays out
    // of help and purpose text.
    zu_vls_printf(brep_result(gb),
                  "NOTE: 'brep geo' is deprecated for CV editing. Use 'edit <obj> select_surface_cv "
                  "/ move_surface_cv / set_surface_cv_position' instead.\n");
    return geo_dispatch(gb, argc - 1, argv + 1);
}

int brep_topo_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(brep_result(gb), "%s\n", "NURBS topology editing support for brep objects");
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--print-help") == 0)
        return topo_dispatch(gb, argc, argv);
    if (!brep_require(gb)) return 1;
    // Drops the word "topo", leaving the nested subcommand at argv[0].
    return topo_dispatch(gb, argc - 1, argv + 1);
}

int brep_pick_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(brep_result(gb), "%s\n", kPickPurpose);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--print-help") == 0)
        return pick_dispatch(gb, argc, argv);
    if (!brep_require(gb)) return 1;
    return pick_dispatch(gb, argc - 1, argv + 1);
}

// Same order as the other nested entries: purpose, help with argv unshifted, type check, then the
// shifted call.
int brep_plot_cmd(void *bs, int argc, const char **argv) {
    auto *gb = static_cast<brep_cmd_context *>(bs);
    if (argc == 2 && std::strcmp(argv[1], "--print-purpose") == 0) {
        zu_vls_printf(brep_result(gb), "%s\n", kPlotPurpose);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--print-help") == 0)
        return plot_dispatch(gb, argc, argv);
    if (!brep_require(gb)) return 1;
    return plot_dispatch(gb, argc - 1, argv + 1);
}

// ---- The command ----

int brep_command(struct ged *gedp, int argc, const char *argv[]) {
    if (!gedp || argc == 0 || !argv) return 1;
    zu_vls_trunc(gedp->ged_result, 0);

    brep_cmd_context gb;
    // The help exits below hand gb to the handlers before an object is read, so the internal must
    // already be in its empty state.
    RT_DB_INTERNAL_INIT(&gb.internal);
    gb.ged_context = gedp;
    gb.subcommands = kMainTable;
    int help = 0;
    zu_color *color = nullptr;
    const struct zu_opt_desc options[] = {
        {"h", "help", "", nullptr, &help, "Print help"},
        {"C", "color", "r/g/b", color_option, &color, "Set color"},
        {"v", "verbose", "", nullptr, &gb.verbose, "Verbose output"},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // The array is local to this call, so gb.options is valid only until brep_command returns.
    gb.options = options;

    // The subcommand is the first argument that names a row of the main table.
    int b = -1;
    // b counts the words between "brep" and the subcommand. For "brep -v obj info 3" the match is
    // at k = 3, so b = 2. The first match wins, so an object named like a row is taken as the
    // subcommand: "brep info info" gives b = 0 and ends with no object.
    for (int k = 1; k < argc; ++k) {
        if (zu_cmd_valid(kMainTable, argv[k]) == 0) {
            b = k - 1;
            break;
        }
    }
    // Only words ahead of the subcommand are parsed here, so later options reach the handler
    // untouched. Without a subcommand all the words are parsed, which lets "brep -h" work.
    const int before = b < 0 ? argc - 1 : b;
    const int nonopt = zu_opt_parse(gedp->ged_result, static_cast<size_t>(before), argv + 1, options);

    // Help is answered before the database checks and so needs neither an open database nor an
    // object. With a subcommand present, the words from its name onward go along to choose the
    // topic.
    if (argc == 1 || help) {
        const int hargc = help && b >= 0 ? argc - 1 - b : 0;
        const char **hargv = help && b >= 0 ? argv + 1 + b : nullptr;
        _ged_subcmd_help(gedp, const_cast<zu_opt_desc *>(options), kMainTable, "brep", kUsage, &gb,
                         hargc, hargv);
        free_color(&color);
        return 0;
    }
    if (b < 0) {
        zu_vls_printf(gedp->ged_result, ": no valid subcommand specified\n");
        _ged_subcmd_help(gedp, const_cast<zu_opt_desc *>(options), kMainTable, "brep", kUsage, &gb,
                         0, nullptr);
        free_color(&color);
        return 1;
    }
    // Exactly one word must remain after the options. None, two or more, or a negative parser
    // result all stop here.
    if (nonopt != 1) {
        zu_vls_printf(gedp->ged_result, ": no object specified before subcommand\n");
        zu_vls_printf(gedp->ged_result, "brep [options] <objname> subcommand [args]\n");
        free_color(&color);
        return 1;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        free_color(&color);
        return 1;
    }
    if (!ged_dl(gedp)) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
        free_color(&color);
        return 1;
    }

    gb.writer = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    // The parser leaves the unused word at the front of the array it was given, so the name is at
    // argv[1] even after "-v obj".
    gb.object_name = argv[1];
    gb.entry = db_lookup(gedp->dbip, gb.object_name.c_str(), 1);
    if (!gb.entry) {
        zu_vls_printf(gedp->ged_result, ": %s is not a solid or does not exist in database",
                      gb.object_name.c_str());
        free_color(&color);
        return 1;
    }
    if (gb.entry->d_addr == RT_DIR_PHONY_ADDR) {
        zu_vls_printf(gedp->ged_result, ": %s is not a real solid", gb.object_name.c_str());
        free_color(&color);
        return 1;
    }
    // An object of any type is accepted at this point; the handlers that need a brep check through
    // brep_require.
    if (rt_db_get_internal(&gb.internal, gb.entry, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        free_color(&color);
        return 1;
    }
    RT_CK_DB_INTERNAL(&gb.internal);

    // Created after the last early return, so the exits above have only the colour to release.
    gb.plots = zv_vlblock_init(rt_vlfree_list(), 32);
    gb.color = color;
    gb.plot_resolution = 100;

    int ret = 1;
    // With b = 2 and argc = 5, sub starts at argv[3] and holds 2 words, the subcommand name first.
    const char **sub = argv + 1 + b;
    if (zu_cmd(kMainTable, argc - 1 - b, sub, 0, &gb, &ret) != 0) {
        zu_vls_printf(gedp->ged_result, "subcommand %s not defined", sub[0]);
        ret = 1;
    }
    // The colour and the plot chains are released after every run (the drawn chains have been
    // copied out by the hand-over).
    zv_vlblock_free(gb.plots);
    // Released through gb.color, which took over the pointer. The local color may still hold the
    // same address and must not be freed as well.
    free_color(&gb.color);
    rt_db_free_internal(&gb.internal);
    return ret;
}
