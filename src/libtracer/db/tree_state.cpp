// Tree-walk states: copying, freeing and printing them, and the rules by which combinations and
// member arcs change them.

#include <string.h>
#include <tracer/anim.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/shader.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "walk_private.h"

namespace {

// Path text for log messages; a null path gives an empty string, so callers need no test of their
// own.
std::string path_text(const struct db_full_path *pathp) {
    if (!pathp) return "";
    struct zu_vls v;
    zu_vls_init(&v);
    db_path_to_vls(&v, pathp);
    std::string s = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return s;
}

// True while no subtraction or intersection lies on the way down. The region bit is not looked at:
// region alone gives true, region with TS_SOFAR_MINUS gives false.
bool unioned(const struct db_tree_state *tsp) {
    return (tsp->ts_sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER)) == 0;
}

bool is_binary_op(int op) {
    return op == OP_UNION || op == OP_INTERSECT || op == OP_SUBTRACT || op == OP_XOR;
}

// Only the right operand is marked, as the left side of a subtraction or intersection still
// contributes like its parent. Union and OP_XOR add nothing.
int sofar_for_right(int op) {
    if (op == OP_SUBTRACT) return TS_SOFAR_MINUS;
    if (op == OP_INTERSECT) return TS_SOFAR_INTER;
    return 0;
}

// Searches depth first, left before right, for a leaf named cp. Returns 0 if there is none, 1 once
// its arc was applied and -1 if applying failed. Any nonzero result ends the search, so with
// duplicate names the leftmost one wins.
int apply_one_member(struct db_tree_state *tsp, struct db_full_path *pathp, const char *cp,
                     int sofar, const union tree *tp) {
    RT_CK_TREE(tp);
    if (is_binary_op(tp->tr_op)) {
        int r = apply_one_member(tsp, pathp, cp, sofar, tp->tr_b.tb_left);
        if (r != 0) return r;
        // The bits pile up in the argument and not in the state, so branches without a match leave
        // tsp untouched. Looking for c in a - (b n c) arrives with both TS_SOFAR_MINUS and
        // TS_SOFAR_INTER.
        return apply_one_member(tsp, pathp, cp, sofar | sofar_for_right(tp->tr_op),
                                tp->tr_b.tb_right);
    }
    // Stored combinations may hold complement nodes; the search passes through to the operand.
    if (tp->tr_op == OP_NOT || tp->tr_op == OP_UNARY_G || tp->tr_op == OP_UNARY_X)
        return tp->tr_b.tb_left ? apply_one_member(tsp, pathp, cp, sofar, tp->tr_b.tb_left) : 0;
    if (tp->tr_op != OP_DB_LEAF) {
        zu_log("db_apply_state_from_one_member: bad op %d\n", tp->tr_op);
        zu_bomb("db_apply_state_from_one_member\n");
    }
    if (!tp->tr_l.tl_name || strcmp(tp->tr_l.tl_name, cp) != 0) return 0;
    // Merged before the lookup, so these bits remain set in the state even when -1 is returned.
    tsp->ts_sofar |= sofar;
    if (db_apply_state_from_memb(tsp, pathp, tp) < 0) return -1;
    return 1;
}

}  // namespace

// Applies the arc of `leaf` to the state after the member was appended to the path.
static void apply_arc_matrix(struct db_tree_state *tsp, struct db_full_path *pathp,
                             struct directory *mdp, const union tree *leaf) {
    // Both matrices are local copies: animations work on them without touching the matrix stored
    // in the leaf, and the product can be written straight to ts_mat.
    mat_t stack, arc;
    MAT_COPY(stack, tsp->ts_mat);
    if (leaf->tr_l.tl_mat)
        MAT_COPY(arc, leaf->tr_l.tl_mat);
    else
        MAT_IDN(arc);
    // Below a region the material is already settled, so animations get a null pointer there and
    // cannot change it.
    struct mater_state *materp = (tsp->ts_sofar & TS_SOFAR_REGION) ? nullptr : &tsp->ts_mater;
    db_apply_anims(pathp, mdp, stack, arc, materp);
    // The arc is the second operand, so the member's own placement takes effect before that of its
    // ancestors. Swapping the operands would misplace nested members.
    zn_mat_mul(tsp->ts_mat, stack, arc);
}

// Moves the state one arc down. On success pathp is one entry longer, and removing that entry is
// left to the caller. If the name is not found, -1 is returned with the path and matrix unchanged.
int _db_apply_member_counted(struct db_tree_state *tsp, struct db_full_path *pathp,
                             const union tree *leaf, struct db_name_counts *counts) {
    RT_CK_DBTS(tsp);
    RT_CK_FULL_PATH(pathp);
    RT_CK_TREE(leaf);
    struct directory *mdp = db_lookup(tsp->ts_dbip, leaf->tr_l.tl_name, 0);
    if (!mdp) {
        std::string p = path_text(pathp);
        zu_log("db_lookup(%s) failed in %s\n", leaf->tr_l.tl_name, p.c_str());
        return -1;
    }
    // Has to come before the next two steps: the instance number goes into the last path entry,
    // and the animations are given the path including this member.
    db_add_node_to_full_path(pathp, mdp);
    if (counts && db_use_instance_ids(tsp->ts_dbip))
        pathp->fp_cinst[pathp->fp_len - 1] = counts->get(leaf->tr_l.tl_name) - 1;
    apply_arc_matrix(tsp, pathp, mdp, leaf);
    return 0;
}

extern "C" {

// Overwrites the whole structure without releasing anything, so a state that already owns a shader
// or attributes must be freed first.
void db_init_db_tree_state(struct db_tree_state *tsp, struct db_i *dbip) {
    ZU_ASSERT(tsp != nullptr);
    RT_CK_DBI(dbip);
    memset(tsp, 0, sizeof(*tsp));
    tsp->magic = RT_DBTS_MAGIC;
    tsp->ts_dbip = dbip;
    zu_avs_init_empty(&tsp->ts_attrs);
    // Needed after the memset, because an all-zero matrix would turn every later product into
    // zero.
    MAT_IDN(tsp->ts_mat);
}

// Copies the structure as a whole, then gives the copy its own shader and attributes; otherwise
// both states would free the same memory. The old contents of otsp are not released. An empty
// shader string becomes a null pointer in the copy.
void db_dup_db_tree_state(struct db_tree_state *otsp, const struct db_tree_state *itsp) {
    RT_CK_DBTS(itsp);
    RT_CK_DBI(itsp->ts_dbip);
    *otsp = *itsp;
    if (itsp->ts_mater.ma_shader && itsp->ts_mater.ma_shader[0] != '\0')
        otsp->ts_mater.ma_shader =
            zu_strdupm(itsp->ts_mater.ma_shader, "db_new_combined_tree_state: ma_shader");
    else
        otsp->ts_mater.ma_shader = nullptr;
    // The count is trusted only if the magic number shows that the attribute list was set up.
    size_t n = (itsp->ts_attrs.magic == ZU_AVS_MAGIC) ? itsp->ts_attrs.count : 0;
    if (n == 0) {
        // Also replaces the list pointers taken over by the structure copy, so the two states
        // share no storage.
        zu_avs_init_empty(&otsp->ts_attrs);
    } else {
        zu_avs_init(&otsp->ts_attrs, n, "otsp->ts_attrs");
        for (size_t i = 0; i < n; i++)
            zu_avs_add(&otsp->ts_attrs, itsp->ts_attrs.avp[i].name, itsp->ts_attrs.avp[i].value);
    }
}

// Releases what the state owns but not the structure itself, which may be part of a
// combined_tree_state. The database pointer is just cleared, as the state does not own the
// database.
void db_free_db_tree_state(struct db_tree_state *tsp) {
    RT_CK_DBTS(tsp);
    if (tsp->ts_mater.ma_shader) {
        zu_free(tsp->ts_mater.ma_shader, "db_free_combined_tree_state: ma_shader");
        tsp->ts_mater.ma_shader = nullptr;
    }
    if (tsp->ts_attrs.magic == ZU_AVS_MAGIC && tsp->ts_attrs.max > 0) zu_avs_free(&tsp->ts_attrs);
    tsp->ts_dbip = nullptr;
}

// The result holds deep copies, so the walk can go on changing tsp and pathp afterwards. Release
// it with db_free_combined_tree_state.
struct combined_tree_state *db_new_combined_tree_state(const struct db_tree_state *tsp,
                                                       const struct db_full_path *pathp) {
    RT_CK_DBTS(tsp);
    RT_CK_FULL_PATH(pathp);
    auto *cts = (struct combined_tree_state *)zu_calloc(1, sizeof(struct combined_tree_state),
                                                        "struct combined_tree_state");
    cts->magic = RT_CTS_MAGIC;
    db_dup_db_tree_state(&cts->cts_state, tsp);
    db_full_path_init(&cts->cts_path);
    db_dup_full_path(&cts->cts_path, pathp);
    return cts;
}

struct combined_tree_state *db_dup_combined_tree_state(const struct combined_tree_state *old) {
    RT_CK_CTS(old);
    return db_new_combined_tree_state(&old->cts_state, &old->cts_path);
}

void db_free_combined_tree_state(struct combined_tree_state *ctsp) {
    RT_CK_CTS(ctsp);
    db_free_full_path(&ctsp->cts_path);
    db_free_db_tree_state(&ctsp->cts_state);
    // Comes after both members are freed, as it wipes their pointers. Clearing the magic number as
    // well helps RT_CK_CTS to notice a stale pointer.
    memset(ctsp, 0, sizeof(*ctsp));
    zu_free(ctsp, "struct combined_tree_state");
}

void db_pr_tree_state(const struct db_tree_state *tsp) {
    RT_CK_DBTS(tsp);
    zu_log("db_pr_tree_state(%p):\n", (const void *)tsp);
    zu_log(" ts_dbip=%p\n", (void *)tsp->ts_dbip);
    zu_printb(" ts_sofar", (unsigned long)tsp->ts_sofar, "\020\3REGION\2INTER\1MINUS");
    zu_log("\n");
    zu_log(" ts_regionid=%d\n", tsp->ts_regionid);
    zu_log(" ts_aircode=%d\n", tsp->ts_aircode);
    zu_log(" ts_gmater=%d\n", tsp->ts_gmater);
    zu_log(" ts_los=%d\n", tsp->ts_los);
    if (tsp->ts_mater.ma_has_color)
        zu_log(" ts_mater.ma_color=%g, %g, %g\n", tsp->ts_mater.ma_color[0],
               tsp->ts_mater.ma_color[1], tsp->ts_mater.ma_color[2]);
    zu_log(" ts_mater.ma_temperature=%g K\n", tsp->ts_mater.ma_temperature);
    zu_log(" ts_mater.ma_shader=%s\n", tsp->ts_mater.ma_shader ? tsp->ts_mater.ma_shader : "");
    if (tsp->ts_attrs.magic == ZU_AVS_MAGIC)
        for (size_t i = 0; i < tsp->ts_attrs.count; i++)
            zu_log("\t%s = %s\n", tsp->ts_attrs.avp[i].name,
                   tsp->ts_attrs.avp[i].value ? tsp->ts_attrs.avp[i].value : "");
    zn_mat_print("ts_mat", tsp->ts_mat);
}

void db_pr_combined_tree_state(const struct combined_tree_state *ctsp) {
    RT_CK_CTS(ctsp);
    zu_log("db_pr_combined_tree_state(%p):\n", (const void *)ctsp);
    db_pr_tree_state(&ctsp->cts_state);
    std::string p = path_text(&ctsp->cts_path);
    zu_log(" path='%s'\n", p.c_str());
}

// Folds the settings of a combination into the state, and returns 1 only if a region starts here,
// otherwise 0. Inside a region, colour, temperature and shader are ignored, with a warning just
// for unioned members; subtracted or intersected ones are passed over silently.
int db_apply_state_from_comb(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             const struct rt_comb_internal *comb) {
    RT_CK_DBTS(tsp);
    RT_CK_COMB(comb);
    // Read once, before the region bit is set below, so the combination that starts a region still
    // supplies its own colour, temperature and shader.
    const bool in_region = (tsp->ts_sofar & TS_SOFAR_REGION) != 0;

    // Colour
    if (comb->rgb_set == 1) {
        if (in_region) {
            if (unioned(tsp)) {
                std::string p = path_text(pathp);
                zu_log(
                    "db_apply_state_from_comb(): WARNING: color override in combination "
                    "within region '%s', ignored\n",
                    p.c_str());
            }
        } else if (!tsp->ts_mater.ma_color_inherit) {
            // Colours come as 0 to 255 and are stored as 0 to 1, so 51 becomes 0.2. If this
            // combination sets inherit, later ones further down no longer replace the colour;
            // otherwise the lowest one above or at the region wins.
            tsp->ts_mater.ma_has_color = 1;
            for (int k = 0; k < 3; k++) tsp->ts_mater.ma_color[k] = (float)(comb->rgb[k] / 255.0);
            tsp->ts_mater.ma_color_inherit = comb->inherit;
        }
    }

    // Temperature
    if (comb->temperature > 0) {
        if (in_region) {
            if (unioned(tsp)) {
                std::string p = path_text(pathp);
                zu_log(
                    "db_apply_state_from_comb(): WARNING: temperature in combination below "
                    "region '%s', ignored\n",
                    p.c_str());
            }
        } else if (!tsp->ts_mater.ma_shader_inherit) {
            // Temperature shares the inherit flag of the shader. It is handled before the shader
            // block changes that flag, so a combination that sets both still applies its own
            // temperature.
            tsp->ts_mater.ma_temperature = comb->temperature;
        }
    }

    // Shader
    if (zu_vls_strlen(&comb->shader) > 0) {
        if (in_region) {
            if (unioned(tsp)) {
                std::string p = path_text(pathp);
                zu_log(
                    "db_apply_state_from_comb(): WARNING: material property spec in "
                    "combination below region '%s', ignored\n",
                    p.c_str());
            }
        } else if (!tsp->ts_mater.ma_shader_inherit) {
            // The state owns its shader, so the old string goes first. The null keeps a later free
            // from hitting it again if no new shader is stored.
            if (tsp->ts_mater.ma_shader) {
                zu_free(tsp->ts_mater.ma_shader, "db_free_combined_tree_state: ma_shader");
                tsp->ts_mater.ma_shader = nullptr;
            }
            struct zu_vls kv;
            zu_vls_init(&kv);
            // A nonzero result means that the shader could not be converted.
            if (rt_shader_to_key_eq(zu_vls_cstr(&comb->shader), &kv)) {
                std::string p = path_text(pathp);
                zu_log("db_apply_state_from_comb: Warning: bad shader in %s (ignored):\n",
                       p.c_str());
            } else {
                tsp->ts_mater.ma_shader =
                    zu_strdupm(zu_vls_cstr(&kv), "db_new_combined_tree_state: ma_shader");
            }
            zu_vls_free(&kv);
            tsp->ts_mater.ma_shader_inherit = comb->inherit;
        }
    }

    // Region
    if (!comb->region_flag) return 0;
    // The outer region stays in force: its id, air code and other numbers are kept, and the 0
    // tells the caller that no new region began.
    if (in_region) {
        if (unioned(tsp)) {
            std::string p = path_text(pathp);
            zu_log("WARNING: region unioned into region at '%s', lower region info ignored\n",
                   p.c_str());
        }
        return 0;
    }
    tsp->ts_sofar |= TS_SOFAR_REGION;
    tsp->ts_regionid = (int)comb->region_id;
    tsp->ts_fastgen = comb->is_fastgen;
    tsp->ts_aircode = (int)comb->aircode;
    tsp->ts_gmater = (int)comb->DUVOmater;
    tsp->ts_los = (int)comb->los;
    return 1;
}

// Passes no name counts, so fp_cinst is not set here for the new path entry.
int db_apply_state_from_memb(struct db_tree_state *tsp, struct db_full_path *pathp,
                             const union tree *tp) {
    return _db_apply_member_counted(tsp, pathp, tp, nullptr);
}

// The value of sofar is the starting set of bits for the search. A null tree or name gives 0, the
// same as a member that is not found.
int db_apply_state_from_one_member(struct db_tree_state *tsp, struct db_full_path *pathp,
                                   const char *cp, int sofar, const union tree *tp) {
    RT_CK_DBTS(tsp);
    if (!tp || !cp) return 0;
    return apply_one_member(tsp, pathp, cp, sofar, tp);
}

// Gives the matrix from model space to the space of the named region. Returns 0 on success, -1 for
// a path that cannot be resolved and -2 if its matrix cannot be computed; m is written only on
// success.
int db_region_mat(mat_t m, struct db_i *dbip, const char *name) {
    RT_CK_DBI(dbip);
    struct db_full_path full_path;
    if (db_string_to_path(&full_path, dbip, name) < 0) {
        zu_log("db_region_mat: db_string_to_path(%s) error\n", name ? name : "");
        // The path is released on each way out, including this failure.
        db_free_full_path(&full_path);
        return -1;
    }
    mat_t region2model;
    if (!db_path_to_mat(dbip, &full_path, region2model, 0)) {
        zu_log("db_region_mat: db_fp_matrix(%s) error", name ? name : "");
        db_free_full_path(&full_path);
        return -2;
    }
    // The path matrix leads from region to model, so it has to be inverted: a region moved by 10
    // along x yields a shift of -10.
    zn_mat_inv(m, region2model);
    db_free_full_path(&full_path);
    return 0;
}

}  // extern "C"
