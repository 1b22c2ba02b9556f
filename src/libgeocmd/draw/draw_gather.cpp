// The path gather: one database path turned into child scene objects of a parent, one per leaf
// primitive reached, each with its matrix, colour, boolean state and draw data.
#include <geocmd/draw.h>

#include <string.h>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/mem.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>

namespace {

// Makes the child scene object of the leaf primitive at the end of fp.
void gather_leaf(struct db_full_path *fp, const fastf_t *mat, draw_gather_data_t *dd,
                 struct directory *dp) {
    zv_scene_obj *s = zv_obj_get_child(dd->vs);
    if (!s) return;
    zu_vls_trunc(&s->name, 0);
    db_path_to_vls(&s->name, fp);
    auto *own = static_cast<struct db_full_path *>(zu_malloc(sizeof(struct db_full_path), "draw fullpath"));
    db_full_path_init(own);
    db_dup_full_path(own, fp);
    s->fullpath = own;
    MAT_COPY(s->matrix, mat);

    zv_obj_settings_sync(s->settings, dd->vs->settings);
    s->type_flags = ZV_DB_OBJS;
    s->drawn = 0;
    s->change_count++;
    if (!s->settings->no_dash) s->line_style = (dd->bool_op == OP_SUBTRACT) ? 1 : 0;
    zu_color_to_rgb_chars(&dd->color, s->color);

    draw_update_data_t *d = draw_data_alloc();
    d->dbip = dd->dbip;
    d->fp = s->fullpath;
    d->tol = dd->tol;
    d->ttol = dd->ttol;
    d->mesh_c = dd->mesh_c;
    s->draw_data = d;
    s->free_callback = free_draw_data;

    // The size table stays empty, as the callers in this system pass it; a size found in a
    // table that a caller did fill is used.
    if (dd->s_size) {
        auto it = dd->s_size->find(dp);
        if (it != dd->s_size->end()) s->size = it->second;
    }
}

// The region id of a member for the colour table, or -1 when the table does not apply to it.
int table_region_id(const struct zu_attribute_value_set *avs, const struct directory *dp) {
    const char *rid = zu_avs_get(avs, "region_id");
    if (!rid) return (dp->d_flags & RT_DIR_REGION) ? 0 : -1;
    int id = -1;
    const char *argv[2] = {rid, nullptr};
    if (zu_opt_int(nullptr, 1, argv, &id) != 1) return -1;
    return id;
}

// 1 when the database numbers repeated members of a combination.
bool numbers_repeats(const struct db_i *dbip) {
    return dbip->i && dbip->i->dbi_use_comb_instance_ids;
}

}  // namespace

extern "C" void gather_region_color(struct directory *dp, struct draw_gather_data_t *dd) {
    if (!dp || !dd) return;
    if (dd->vs && dd->vs->settings && dd->vs->settings->color_override) return;
    if (dd->color_inherit) return;

    struct zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    db5_get_attributes(dd->dbip, &avs, dp);

    // A region-id colour table decides before the member's own colour; the last matching row
    // wins.
    if (const struct mater *mp = db_mater_head(dd->dbip)) {
        const int id = table_region_id(&avs, dp);
        bool matched = false;
        if (id >= 0) {
            for (; mp; mp = mp->next) {
                if (id < mp->low || id > mp->high) continue;
                const unsigned char rgb[3] = {mp->r, mp->g, mp->b};
                zu_color_from_rgb_chars(&dd->color, rgb);
                matched = true;
            }
        }
        if (matched) {
            zu_avs_free(&avs);
            return;
        }
    }

    const char *c = zu_avs_get(&avs, "color");
    if (!c) c = zu_avs_get(&avs, "rgb");
    if (c) {
        const char *argv[2] = {c, nullptr};
        zu_opt_color(nullptr, 1, argv, &dd->color);
    }
    const char *inherit = zu_avs_get(&avs, "inherit");
    dd->color_inherit = (inherit && strcmp(inherit, "1") == 0) ? 1 : 0;
    zu_avs_free(&avs);
}

extern "C" void draw_gather_tree(struct db_full_path *fp, union tree *tp, fastf_t *mat,
                                 struct draw_gather_data_t *dd, std::map<std::string, int> *counts) {
    while (tp) {
        RT_CK_FULL_PATH(fp);
        RT_CK_DBI(dd->dbip);
        RT_CK_TREE(tp);

        switch (tp->tr_op) {
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                // The left operand keeps the operator current on entry; the right one is joined
                // by this node's.
                draw_gather_tree(fp, tp->tr_b.tb_left, mat, dd, counts);
                dd->bool_op = tp->tr_op;
                tp = tp->tr_b.tb_right;
                continue;
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                tp = tp->tr_b.tb_left;
                continue;
            case OP_DB_LEAF:
                break;
            default:
                zu_log("db_functree_subtree: unrecognized operator %d\n", tp->tr_op);
                zu_bomb("db_functree_subtree: unrecognized operator\n");
        }

        const char *name = tp->tr_l.tl_name;
        const bool numbered = counts && numbers_repeats(dd->dbip);
        int count = 0;
        if (numbered) count = ++(*counts)[name];

        struct directory *dp = db_lookup(dd->dbip, name, 0);
        if (!dp) return;

        mat_t saved_mat;
        MAT_COPY(saved_mat, mat);
        if (tp->tr_l.tl_mat) zn_mat_mul(mat, saved_mat, tp->tr_l.tl_mat);

        const int saved_inherit = dd->color_inherit;
        const struct zu_color saved_color = dd->color;
        if (!dd->color_fixed) gather_region_color(dp, dd);

        if (!(dp->d_flags & RT_DIR_HIDDEN)) {
            db_add_node_to_full_path(fp, dp);
            fp->fp_bool[fp->fp_len - 1] = OP_DB_LEAF;
            // The slot may hold an earlier element's number: an unnumbered member is instance 0.
            fp->fp_cinst[fp->fp_len - 1] = numbered ? count - 1 : 0;
            // Every walk down the hierarchy stops at a repeated element: a member that repeats
            // an element above it would close a cycle and is skipped.
            if (!db_full_path_cyclic(fp, nullptr, 0)) draw_gather_paths(fp, mat, dd);
            fp->fp_len--;
        }

        MAT_COPY(mat, saved_mat);
        if (!dd->color_fixed) {
            dd->color_inherit = saved_inherit;
            dd->color = saved_color;
        }
        return;
    }
}

extern "C" void draw_gather_paths(struct db_full_path *fp, fastf_t *mat, struct draw_gather_data_t *dd) {
    RT_CK_FULL_PATH(fp);
    RT_CK_DBI(dd->dbip);

    if (!fp->fp_len) return;
    struct directory *dp = DB_FULL_PATH_CUR_DIR(fp);
    if (!dp) return;

    if (dd->vs->settings->no_subtract && dd->bool_op == OP_SUBTRACT) return;

    if (!(dp->d_flags & RT_DIR_COMB)) {
        gather_leaf(fp, mat, dd, dp);
        return;
    }

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dd->dbip, nullptr) < 0) return;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (comb && comb->tree) {
        if (numbers_repeats(dd->dbip)) {
            std::map<std::string, int> counts;
            draw_gather_tree(fp, comb->tree, mat, dd, &counts);
        } else {
            draw_gather_tree(fp, comb->tree, mat, dd, nullptr);
        }
    }
    rt_db_free_internal(&intern);
}
