// constraint: constraint expressions kept as attributes of objects (set, get, show, eval, help);
// arced: the matrix on one arc of a combination changed by an animation command.

#include <string.h>

#include <string>

#include <tracer/anim.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/cmd.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

namespace {

void usage_lines(struct zu_vls *v, const char *cmd) {
    zu_vls_printf(v, "Usage: %s %s\n", cmd, "set constraint_name [expression]");
    zu_vls_printf(v, "  or   %s %s\n", cmd, "{get|show|eval} constraint_name1 [constraint_name2 ...]");
    zu_vls_printf(v, "  or   %s help [command]\n", cmd);
}

void help_text(struct zu_vls *v, const char *cmd) {
    static const char *const kinds[][3] = {
        {"coincident", "{{point point}|{point edge}|{edge edge}}", "specified entities stay connected"},
        {"collinear", "{line line}", "straight edges are aligned along the same line"},
        {"concentric", "{circle circle}", "circle/arc curves maintain same center point"},
        {"fixed", "{point|edge|face|object}",
         "specified entity is immutable w.r.t. global coordinate system"},
        {"parallel", "{{edge edge}|{edge face}|{face face}|{object object}}",
         "specified entities are parallel to each other"},
        {"perpendicular", "{{edge edge}|{edge face}|{face face}|{object object}}",
         "specified entities are perpendicular (90 degrees angle to each other)"},
        {"horizontal", "{{point point}|edge|vector}",
         "specified entities have X/Y values all set to match each other"},
        {"vertical", "{{point point}|edge|vector}",
         "specified entities have Z values all set to match each other"},
        {"tangent", "{point|edge|face|object} {point|edge|face|object}",
         "specified entities maintain contact (point sets overlap without intersecting)"},
        {"symmetric", "{{point point}|{curve curve}} line", "specified symmetry about an axis"},
        {"equal", "{point|edge|face|object} {point|edge|face|object}",
         "specified values are set equal in magnitude/length/area to each other"},
        {"formula", "{relationship}",
         "general parametric relationships using functions, variables, and values"},
    };
    static const char *const entity_fns[] = {"bisect(curve) => point", "center(surface) => point",
                                             "centroid(object) => point",
                                             "curvature(curve1, t) => vector"};
    static const char *const value_fns[] = {
        "angle(curve1, curve2) => value", "area(surface) => value",
        "diameter(arccurve) => value",    "distance(entity, entity) => value",
        "hdistance(entity, entity) => value", "length(curve) => value",
        "magnitude(vector) => value",     "radius(arccurve) => value",
        "vdistance(entity, entity) => value"};
    static const char *const examples[] = {
        "set c1 coincident ell.V arb8.P[4]",
        "set c2 collinear arb8.E[1] rpc.E[0]",
        "set c3 tangent car terrain.r",
        "set c4 equal ell.R[1] arb8.E[2]",
        "set p0 formula ell.R[0]=10.0",
        "set p1 formula eto.A<40.2",
        "set p2 formula 4",
        "set p3 formula ell.R[1] * p2",
        "set p4 formula sph.R[0]=p3-10.5*magnitude(ell.V, argv[0])",
        "get c1 c3",
        "show c1 c2 c3 c4",
        "eval c3 p4"};
    zu_vls_printf(v, "Help for the %s command\n\n", cmd);
    usage_lines(v, cmd);
    zu_vls_printf(v,
                  "\nThis command lets you specify dimensional and geometric constraints.\n"
                  "These constraints and any specified parameters define explicit\n"
                  "relationships between geometry objects.  Parametric constraints are\n"
                  "enforced during geometry editing when they are included in the boolean\n"
                  "recipe for a combination.\n\n");
    zu_vls_printf(v, "\nConstraint Expressions:\n");
    for (const auto &k : kinds) zu_vls_printf(v, "\t%s %s\n\t\t%s\n", k[0], k[1], k[2]);
    zu_vls_printf(v, "\nEntity Functions:\n");
    for (const char *f : entity_fns) zu_vls_printf(v, "\t%s\n", f);
    zu_vls_printf(v, "\nValue Functions:\n");
    for (const char *f : value_fns) zu_vls_printf(v, "\t%s\n", f);
    zu_vls_printf(v, "\nExamples:\n");
    for (const char *e : examples) zu_vls_printf(v, "\t%s %s\n", cmd, e);
}

struct ged *ged_of(void *data) { return static_cast<struct ged *>(data); }

bool refuse_read_only(struct ged *gedp) {
    if (!gedp->dbip->dbi_read_only) return false;
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
    return true;
}

int constraint_set(void *data, int argc, const char **argv) {
    struct ged *gedp = ged_of(data);
    if (refuse_read_only(gedp)) return 1;
    // The object and the kind of constraint are needed.
    if (argc < 4) {
        usage_lines(gedp->ged_result, argv[0]);
        return 1;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[2], 0);
    if (!dp) return 1;
    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    if (db5_get_attributes(gedp->dbip, &avs, dp) != 0) {
        zu_vls_printf(gedp->ged_result, "Cannot get constraints for %s\n", argv[2]);
        zu_avs_free(&avs);
        return 1;
    }
    std::string expr;
    for (int i = 4; i < argc; ++i) expr += std::string(i > 4 ? " " : "") + argv[i];
    zu_avs_add(&avs, argv[3], expr.c_str());
    if (db5_update_attributes(dp, &avs, gedp->dbip) != 0) {
        zu_vls_printf(gedp->ged_result, "Failed to set constraints on %s\n", argv[2]);
        zu_avs_free(&avs);
        return 1;
    }
    zu_avs_free(&avs);
    return 0;
}

// Runs f(name, attributes) for each object named from argv[2] on; 1 when any name failed.
template <class F>
int each_named(struct ged *gedp, int argc, const char **argv, const char *missing,
               const char *unreadable, const char *head, F f) {
    int ret = 0;
    for (int i = 2; i < argc; ++i) {
        if (head) zu_vls_printf(gedp->ged_result, head, argv[i]);
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 0);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, missing, argv[i]);
            ret = 1;
            continue;
        }
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(gedp->dbip, &avs, dp) != 0) {
            zu_vls_printf(gedp->ged_result, unreadable, argv[i]);
            zu_avs_free(&avs);
            ret = 1;
            continue;
        }
        for (size_t k = 0; k < avs.count; ++k)
            f(argv[i], avs.avp[k].name, avs.avp[k].value ? avs.avp[k].value : "");
        zu_avs_free(&avs);
    }
    return ret;
}

int constraint_get(void *data, int argc, const char **argv) {
    struct ged *gedp = ged_of(data);
    return each_named(gedp, argc, argv, "Unable to find %s in the database.\n",
                      "Cannot get constraints for %s\n", nullptr,
                      [&](const char *name, const char *key, const char *value) {
                          zu_vls_printf(gedp->ged_result, "%s %s %s\n", name, key, value);
                      });
}

int constraint_show(void *data, int argc, const char **argv) {
    struct ged *gedp = ged_of(data);
    return each_named(gedp, argc, argv, "\tUnable to find %s in the database.\n",
                      "\tCannot get constraints for %s\n", "%s:\n",
                      [&](const char *, const char *key, const char *value) {
                          zu_vls_printf(gedp->ged_result, "\t%s = %s\n", key, value);
                      });
}

int constraint_eval(void *data, int argc, const char **argv) {
    struct ged *gedp = ged_of(data);
    if (refuse_read_only(gedp)) return 1;
    return each_named(gedp, argc, argv, "Unable to find %s in the database.\n",
                      "Cannot get constraints from %s\n", nullptr,
                      [&](const char *name, const char *key, const char *value) {
                          zu_vls_printf(gedp->ged_result, "Evaluating %s constraint: %s %s\n",
                                        name, key, value);
                          zu_vls_printf(gedp->ged_result, "<<constraint eval here>>\n");
                      });
}

int constraint_help(void *data, int, const char **argv) {
    help_text(ged_of(data)->ged_result, argv[0]);
    return 0;
}

}  // namespace

int ged_constraint_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc >= 2 && zu_strcasecmp(argv[1], "help") == 0) {
        help_text(gedp->ged_result, argv[0]);
        return GED_OK;
    }
    if (argc < 3) {
        usage_lines(gedp->ged_result, argv[0]);
        return GED_HELP;
    }
    if (!gedp->dbip) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return GED_ERROR;
    }
    if (db_version(gedp->dbip) < 5) {
        zu_vls_printf(gedp->ged_result,
                      "Attributes are not available for this database format.\nPlease upgrade "
                      "your database format using \"tarnwick\" to enable attributes.");
        return GED_ERROR;
    }
    static const struct zu_cmdtab cmds[] = {{"set", constraint_set},   {"get", constraint_get},
                                            {"show", constraint_show}, {"eval", constraint_eval},
                                            {"help", constraint_help}, {nullptr, nullptr}};
    int ret = 0;
    if (zu_cmd(cmds, argc, argv, 1, gedp, &ret) != 0) {
        usage_lines(gedp->ged_result, argv[0]);
        return GED_ERROR;
    }
    return ret ? GED_ERROR : GED_OK;
}

int ged_arced_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "a/b anim_cmd ...";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc == 2) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    if (!strchr(argv[1], '/')) {
        zu_vls_printf(gedp->ged_result, "arced: bad path specification '%s'", argv[1]);
        return GED_ERROR;
    }
    struct db_i *dbip = gedp->dbip;
    struct animate *anp = db_parse_1anim(dbip, argc, argv);
    if (!anp) {
        zu_vls_printf(gedp->ged_result, "arced: unable to parse command");
        return GED_ERROR;
    }
    int ret = GED_ERROR;
    struct rt_db_internal intern;
    bool have_intern = false;
    do {
        if (anp->an_path.fp_len < 2) {
            zu_vls_printf(gedp->ged_result, "arced: path spec has insufficient elements\n");
            break;
        }
        struct directory *dp = anp->an_path.fp_names[anp->an_path.fp_len - 2];
        struct directory *leaf_dp = anp->an_path.fp_names[anp->an_path.fp_len - 1];
        if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result, "%s: not a combination", dp->d_namep);
            break;
        }
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting");
            break;
        }
        have_intern = true;
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        if (!comb->tree) {
            zu_vls_printf(gedp->ged_result, "%s: empty combination", dp->d_namep);
            break;
        }
        union tree *tp = db_find_named_leaf(comb->tree, leaf_dp->d_namep);
        if (!tp) {
            zu_vls_printf(gedp->ged_result,
                          "Unable to find instance of '%s' in combination '%s', error",
                          leaf_dp->d_namep, dp->d_namep);
            break;
        }
        mat_t stack, arc;
        MAT_IDN(stack);
        if (tp->tr_l.tl_mat)
            MAT_COPY(arc, tp->tr_l.tl_mat);
        else
            MAT_IDN(arc);
        if (db_do_anim(anp, stack, arc, nullptr) < 0) break;
        if (zn_mat_is_identity(arc)) {
            zu_free(tp->tr_l.tl_mat, "tl_mat");
            tp->tr_l.tl_mat = nullptr;
        } else {
            if (!tp->tr_l.tl_mat) tp->tr_l.tl_mat = zn_mat_dup(arc);
            MAT_COPY(tp->tr_l.tl_mat, arc);
        }
        have_intern = false;
        if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database write error, aborting");
            break;
        }
        ret = GED_OK;
    } while (false);
    if (have_intern) rt_db_free_internal(&intern);
    db_free_1anim(anp);
    return ret;
}
