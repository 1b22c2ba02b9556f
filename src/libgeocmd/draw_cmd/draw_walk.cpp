// The display-list tree drawer: option parsing, the wireframe walk with its plotting after the
// walk, the shaded walk, the evaluated walk through the non-manifold booleans with its polygon
// fast path, and the scene objects the walks make.

#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_recover.h>
#include <topomesh/nmg_tri.h>
#include <topomesh/nmg_vlist.h>
#include <tracer/attr.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/brep.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/poly.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/getopt.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"

namespace {

// The kind picks the route in ged_draw_paths: a draw chooses its walk by the drawing mode, an
// evaluate goes straight to the non-manifold walk whatever the mode says, and a value other than
// these two is refused with -1.
constexpr int kKindDraw = 1;
constexpr int kKindEvaluate = 3;

// A node that carries no geometry. The wireframe and shaded leaves return it because they have
// already made their scene objects, so the walk has nothing left to combine.
union tree *empty_node() {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_NOP;
    return tp;
}

// The view must not be null, so callers test it first. A view without a settings pointer falls
// back on the settings stored inside the view itself.
zv_settings *view_settings(struct zview *v) {
    return v->gv_settings ? v->gv_settings : &v->gv_local_settings;
}


// Moves the blocks rather than copying them, so vhead ends up empty and the object owns them. The
// commands are counted first because the loop empties the list. The count is added to vlist_len,
// so a caller that starts an object afresh has to zero that field beforehand.
void give_chain(struct zv_scene_obj *s, struct zu_list *vhead) {
    s->vlist_len += zv_vlist_cmd_cnt(vhead);
    while (!ZU_LIST_IS_EMPTY(vhead)) {
        struct zu_list *chunk = vhead->forw;
        zu_list_dequeue(chunk);
        zu_list_insert(&s->vlist, chunk);
    }
}

// Splices every block of `from` onto the end of `to`, leaving `from` empty.
void splice_blocks(struct zu_list *to, struct zu_list *from) {
    // A null forw means a list head that was only zeroed and never initialised; it counts as empty
    // here instead of being followed.
    if (!from->forw || ZU_LIST_IS_EMPTY(from)) return;
    struct zu_list *first = from->forw, *last = from->back;
    // Only the ends are relinked, whatever the length: A, B in `to` and C, D in `from` give A, B,
    // C, D. Both uses of to->back must come before it is overwritten with the new last block.
    first->back = to->back;
    to->back->forw = first;
    last->forw = to;
    to->back = last;
    ZU_LIST_INIT(from);
}

// The blocks go back to the shared pool rt_vlfree for later plots to use again, not to the heap.
// The list head stays valid and empty afterwards.
void free_chain(struct zu_list *vhead) {
    while (!ZU_LIST_IS_EMPTY(vhead)) {
        struct zu_list *chunk = vhead->forw;
        zu_list_dequeue(chunk);
        zu_list_insert(&rt_vlfree, chunk);
    }
}

// Fetches ahead what plotting an entry's objects reads, one stage an object: the walk made the
// objects long before they are plotted, so their records, their path data, the paths' arrays and
// the directory entries have left the caches, and each is reached only through the one before.
// Object k + 4 is fetched while object k is plotted, its path data at k + 3, the path's last slot
// at k + 2 and the directory entry, with the primitive the walk kept, at k + 1, each reading only
// what the stage before fetched.
class plot_prefetch {
  public:
    explicit plot_prefetch(const struct zu_list *head) : head_(head) {
        const struct zu_list *l = head->forw;
        // Before the first step the slots hold objects 0 to 3, and that step shifts them to 1 to
        // 4. A ring that is too short fills the remaining slots with the head: two objects A and B
        // give A, B, head, head.
        for (auto &a : ahead_) {
            a = l;
            if (l != head) l = l->forw;
        }
    }

    // Called once per object of the ring, in ring order, before the object is used.
    void step() {
        ahead_[0] = ahead_[1];
        ahead_[1] = ahead_[2];
        ahead_[2] = ahead_[3];
        // Once the head is reached the slot stays there, so the window drains at the end of the
        // ring and does not wrap round to objects already plotted.
        if (ahead_[3] != head_) ahead_[3] = ahead_[3]->forw;
        if (ahead_[3] != head_) {
            const char *p = reinterpret_cast<const char *>(ahead_[3]);
            for (size_t off = 0; off < sizeof(struct zv_scene_obj); off += kLine)
                __builtin_prefetch(p + off);
        }
        if (ahead_[2] != head_) {
            // Reading user_data is cheap here because the step before fetched this object's
            // record, when it stood one slot further out.
            if (const char *d = static_cast<const char *>(obj(ahead_[2])->user_data)) {
                __builtin_prefetch(d);
                __builtin_prefetch(d + sizeof(ged_zv_data) - 1);  // the kept primitive's slots
            }
        }
        if (ahead_[1] != head_) {
            if (const ged_zv_data *d = data(ahead_[1]))
                if (d->path.fp_len) __builtin_prefetch(&d->path.fp_names[d->path.fp_len - 1]);
        }
        if (ahead_[0] != head_) {
            if (const ged_zv_data *d = data(ahead_[0])) {
                if (d->path.fp_len) {
                    const char *dp = reinterpret_cast<const char *>(DB_FULL_PATH_CUR_DIR(&d->path));
                    __builtin_prefetch(dp);
                    __builtin_prefetch(dp + kLine);
                }
                if (const char *kept = static_cast<const char *>(d->kept_ptr)) {
                    __builtin_prefetch(kept);
                    __builtin_prefetch(kept + kLine);
                }
            }
        }
    }

  private:
    static constexpr size_t kLine = 64;
    static const struct zv_scene_obj *obj(const struct zu_list *l) {
        // The cast relies on the link `l` being the first member of zv_scene_obj, so that a link's
        // address is also its object's address.
        return reinterpret_cast<const struct zv_scene_obj *>(l);
    }
    static const ged_zv_data *data(const struct zu_list *l) {
        return static_cast<const ged_zv_data *>(obj(l)->user_data);
    }
    const struct zu_list *head_;
    const struct zu_list *ahead_[4];  // objects k + 1 .. k + 4 of the ring, or the head
};

// The colour of a leaf reached with the tree state: the material colour when valid, else the
// default red; then the first row of the region-id colour table that holds the region id.
void state_color(struct zv_scene_obj *s, ged_zv_data *d, const struct db_tree_state *tsp,
                 struct db_i *dbip) {
    d->use_own_color = 0;
    d->fallback_to_default = 0;
    if (tsp->ts_mater.ma_has_color) {
        // Each component is a fraction that is scaled to 0..255 and truncated, not rounded: 0.5
        // gives 127.5 and is stored as 127.
        for (int k = 0; k < 3; k++)
            d->basecolor[k] = (unsigned char)((int)(tsp->ts_mater.ma_color[k] * 255.0) & 0xff);
    } else {
        d->fallback_to_default = 1;
        d->basecolor[0] = 255;
        d->basecolor[1] = 0;
        d->basecolor[2] = 0;
    }
    // This comes last because it works from the base colour and flags set above. The callers store
    // the region id in the object's data before they come here, since the colour table is matched
    // against it.
    color_soltab(dbip, s);
}

// Writes the final colour as well as the base colour and does not go through color_soltab, so the
// region-id table has no say over a colour given by the user.
void fixed_color(struct zv_scene_obj *s, ged_zv_data *d, const unsigned char *rgb) {
    d->use_own_color = 1;
    d->fallback_to_default = 0;
    d->default_color_in_use = 0;
    memcpy(d->basecolor, rgb, 3);
    memcpy(s->color, rgb, 3);
}

// A "color" attribute of the object, three integers, none negative, each kept to 255.
bool attribute_color(const struct rt_db_internal *ip, unsigned char rgb[3]) {
    const char *text = zu_avs_get(&ip->idb_attrs, "color");
    if (!text) return false;
    // Starting from -1 and requiring three conversions means a partial text such as "10/20" is
    // rejected as a whole. Each number is read from at most three characters with one separator
    // character between them, so "300/12/7" becomes 255, 12, 7.
    int r = -1, g = -1, b = -1;
    if (sscanf(text, "%3i%*c%3i%*c%3i", &r, &g, &b) != 3) return false;
    if (r < 0 || g < 0 || b < 0) return false;
    rgb[0] = (unsigned char)(r > 255 ? 255 : r);
    rgb[1] = (unsigned char)(g > 255 ? 255 : g);
    rgb[2] = (unsigned char)(b > 255 ? 255 : b);
    return true;
}

// Only gets the object and ties it to its path and entry. It is not linked into the entry yet, so
// the caller can fill it in first and then call append_to_entry. On a null return *dout is left
// untouched. The caller holds RT_SEM_MODEL.
struct zv_scene_obj *new_dl_obj(struct _ged_client_data *dgcdp, const struct db_full_path *pathp,
                                ged_zv_data **dout) {
    struct zv_scene_obj *s = zv_obj_get(dgcdp->v, ZV_DB_OBJS);
    if (!s) return nullptr;
    ged_zv_data *d = _ged_dl_zv_data_for_path(s, pathp);
    d->gdlp = dgcdp->gdlp;
    s->drawn = 1;
    s->illum = 1;
    s->line_style = 0;
    *dout = d;
    return s;
}

// The entry's list is shared, so the caller holds RT_SEM_MODEL around this.
void append_to_entry(struct _ged_client_data *dgcdp, struct zv_scene_obj *s) {
    zu_list_insert(&dgcdp->gdlp->dl_head_scene_obj, &s->l);
}

const char *leaf_name(const struct db_full_path *pathp) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    return dp ? dp->d_namep : nullptr;
}

void report_plot_failure(const struct db_full_path *pathp) {
    if (const char *n = leaf_name(pathp))
        zu_log("%s: plot failure\n", n);
    else
        zu_log("plot failure - invalid path\n");
}

// ---- Wireframe walk ----

struct draw_leaf_data {
    struct display_list *gdlp;
    int draw_solid_lines_only;
    int wireframe_color_override;
    int wireframe_color[3];
    fastf_t transparency;
    int dmode;
    struct zview *v;
    struct ged *gedp;
    int skip_dashed;                   // the plot after the walk skips dashed objects
    std::atomic<size_t> *kept_bytes;  // stored bytes of the forms this call keeps; null: none
};

// The most stored bytes of primitives whose internal forms one wireframe draw keeps for its plot
// after the walk; the others are read again when they are plotted.
size_t kept_form_budget = size_t(32) << 20;

// Keeps the leaf's internal form with its object, for the plot after the walk, which then need
// not read the leaf again: only for an object that plot draws, and only while the forms this call
// keeps stay within the budget, so that a large drawing does not hold its primitives twice over.
// The walk's form is read with the object's matrix, as the plot's own read would be.
void keep_form(draw_leaf_data *bd, const struct zv_scene_obj *s, ged_zv_data *d,
               const struct db_full_path *pathp, struct rt_db_internal *ip) {
    // A null counter switches keeping off, and a form without data or a function table could not
    // be plotted later.
    if (!bd->kept_bytes || !ip->idb_ptr || !ip->idb_functab) return;
    // These are the same tests draw_plot_entry uses to pass over an object. They have to stay in
    // step: a form kept for an object that the plot skips would hold memory and budget for
    // nothing.
    if (bd->dmode != 0 || (bd->skip_dashed && s->line_style)) return;
    struct directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    // The stored length stands in for the size of the form. The minimum of 1 makes an entry
    // without a length count too, so a budget of 0 keeps nothing at all.
    const size_t cost = dp && dp->d_len > 0 ? dp->d_len : 1;
    // The cost is claimed before it is checked, so two threads cannot both take the last free
    // bytes. With 33554000 bytes kept of 33554432, a leaf of 1000 goes over, gives its claim back
    // and is read again later, while a following leaf of 400 still fits.
    if (bd->kept_bytes->fetch_add(cost) + cost > kept_form_budget) {
        bd->kept_bytes->fetch_sub(cost);
        return;
    }
    // Lets go of a form the object's data may still hold before the fields are overwritten.
    _ged_dl_release_kept_form(d);
    d->kept_functab = ip->idb_functab;
    d->kept_ptr = ip->idb_ptr;
    d->kept_major_type = ip->idb_major_type;
    d->kept_minor_type = ip->idb_minor_type;
    ip->idb_ptr = nullptr;  // the record is the object's now: the walk frees only the rest
}

// Frees the forms still kept by the objects of an entry that was not plotted.
void release_kept_forms(struct display_list *gdlp) {
    struct zv_scene_obj *s;
    ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj)
        _ged_dl_release_kept_form(static_cast<ged_zv_data *>(s->user_data));
}

// The primitive an object is plotted from: the form its walk kept, else its path's last object
// read again with the object's matrix.
int plot_form(struct rt_db_internal *ip, ged_zv_data *d, struct directory *dp, struct db_i *dbip,
              const fastf_t *mat) {
    if (_ged_dl_take_kept_form(d, ip)) return 0;
    RT_DB_INTERNAL_INIT(ip);
    return rt_db_get_internal(ip, dp, dbip, mat);
}

// Hands the tree back unchanged, since in the wireframe and shaded walks the drawing is done at
// the leaves and nothing remains for the region.
union tree *wireframe_region_end(struct db_tree_state *, const struct db_full_path *,
                                 union tree *curtree, void *) {
    return curtree;
}

// Makes the object for one leaf with its bounds, colour and matrix but no line work;
// draw_plot_entry plots that later. It may run in several threads at once, so the shared object
// pool and the entry's list are touched only under RT_SEM_MODEL. Null is returned when the bounds
// cannot be found, otherwise an empty node.
union tree *append_solid_to_display_list(struct db_tree_state *tsp,
                                         const struct db_full_path *pathp,
                                         struct rt_db_internal *ip, void *client_data) {
    auto *bd = static_cast<draw_leaf_data *>(client_data);
    struct ged *gedp = bd->gedp;
    const struct rt_functab *ft = ip->idb_functab;
    if (rt_debug & RT_DEBUG_TREEWALK) {
        char *text = db_path_to_string(pathp);
        zu_log("append_solid_to_display_list(%s) path='%s'\n", ft ? ft->ft_name : "?",
               text ? text : "");
        zu_free(text, "db_path_to_string");
    }

    point_t bmin, bmax;
    bool have_bounds = false;
    bool failed = false;
    // The bounding-box function is preferred because it avoids a plot. A type with neither this
    // nor a plot function still gets an object, with its bounds left unset.
    if (ft && ft->ft_bbox) {
        if (ft->ft_bbox(ip, &bmin, &bmax, tsp->ts_dist_tol) < 0)
            failed = true;
        else
            have_bounds = true;
    } else if (ft && ft->ft_plot) {
        // Without a bounding-box function the leaf is plotted once just to be measured. The lines
        // go into a temporary list and are returned to the pool, whether the plot works or not.
        struct zu_list tmp;
        ZU_LIST_INIT(&tmp);
        if (ft->ft_plot(&tmp, ip, tsp->ts_tess_tol, tsp->ts_dist_tol, bd->v) < 0) {
            free_chain(&tmp);
            failed = true;
        } else {
            struct zv_scene_obj probe;
            memset(&probe, 0, sizeof(probe));
            ZU_LIST_INIT(&probe.vlist);
            give_chain(&probe, &tmp);
            zv_scene_obj_bound(&probe, bd->v);
            VMOVE(bmin, probe.bmin);
            VMOVE(bmax, probe.bmax);
            have_bounds = true;
            free_chain(&probe.vlist);
        }
    }
    if (failed) {
        report_plot_failure(pathp);
        return nullptr;
    }

    zu_semaphore_acquire(RT_SEM_MODEL);
    struct zv_scene_obj *s = zv_obj_get(bd->v, ZV_DB_OBJS);
    zu_semaphore_release(RT_SEM_MODEL);
    if (!s) return empty_node();
    ged_zv_data *d = _ged_dl_zv_data_for_path(s, pathp);
    d->gdlp = bd->gdlp;
    if (have_bounds) {
        VMOVE(s->bmin, bmin);
        VMOVE(s->bmax, bmax);
        // The centre is the middle of the box and the size its longest side, not its diagonal. A
        // box from (0,0,0) to (10,4,2) has centre (5,2,1) and size 10. The adaptive plot is later
        // given this size.
        VADD2(s->center, bmin, bmax);
        VSCALE(s->center, s->center, 0.5);
        s->size = fmax(bmax[X] - bmin[X], fmax(bmax[Y] - bmin[Y], bmax[Z] - bmin[Z]));
        s->bounds_valid = 1;
    }
    s->drawn = 1;
    s->illum = 1;
    // A subtracted or intersected leaf is marked dashed. The mark also decides what
    // draw_plot_entry leaves out when dashed objects are skipped, so with solid lines forced
    // nothing is left out there.
    s->line_style = bd->draw_solid_lines_only
                        ? 0
                        : ((tsp->ts_sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER)) ? 1 : 0);
    d->region_id = (int16_t)tsp->ts_regionid;

    unsigned char over[3] = {(unsigned char)bd->wireframe_color[0],
                             (unsigned char)bd->wireframe_color[1],
                             (unsigned char)bd->wireframe_color[2]};
    unsigned char attr_rgb[3];
    // The colour is taken from the first source that applies: the colour given on the command
    // line, the fixed colour of a grip, the object's own "color" attribute, and last the material
    // of the tree state.
    if (bd->wireframe_color_override) {
        fixed_color(s, d, over);
    } else if (ip->idb_type == ID_GRIP) {
        auto *ts = const_cast<struct db_tree_state *>(tsp);
        // The grip colour is passed through the tree state so that state_color can be used as it
        // is. The walk's material is put back right after, so the grip's colour does not stay in
        // the state.
        const struct mater_state saved = ts->ts_mater;
        ts->ts_mater.ma_color[0] = 0;
        ts->ts_mater.ma_color[1] = 128.0f / 255.0f;
        ts->ts_mater.ma_color[2] = 128.0f / 255.0f;
        ts->ts_mater.ma_has_color = 1;
        state_color(s, d, ts, gedp->dbip);
        ts->ts_mater = saved;
    } else if (attribute_color(ip, attr_rgb)) {
        d->use_own_color = 1;
        d->fallback_to_default = 0;
        memcpy(d->basecolor, attr_rgb, 3);
        color_soltab(gedp->dbip, s);
    } else {
        state_color(s, d, tsp, gedp->dbip);
    }
    s->settings->draw_mode = bd->dmode;
    s->settings->transparency = bd->transparency;
    // The plot after the walk reads the primitive again with this matrix when its form was not
    // kept.
    MAT_COPY(s->matrix, tsp->ts_mat);
    // Has to follow the setting of line_style, which it tests, and comes after the last use of
    // ip's data here because it may move that data into the object.
    keep_form(bd, s, d, pathp, ip);

    // The object is linked only when it is complete, and the lock covers only the insertion, so
    // the threads can do the slower work above side by side.
    zu_semaphore_acquire(RT_SEM_MODEL);
    zu_list_insert(&bd->gdlp->dl_head_scene_obj, &s->l);
    zu_semaphore_release(RT_SEM_MODEL);
    return empty_node();
}

// Works in two passes. First every path is walked, which makes objects with bounds only; then the
// view may be fitted to them, and last each entry is plotted. The plots have to wait because an
// adaptive plot depends on the view. Returns 1 when an entry has objects that could not be
// plotted, else 0.
int wireframe_walk(struct ged *gedp, const std::vector<const char *> &paths,
                   struct _ged_client_data *dgcdp, bool nested) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    std::vector<struct display_list *> entries;
    // Lives outside the loop, so the budget covers all the paths of the call together and not each
    // one separately.
    std::atomic<size_t> kept_bytes{0};
    for (const char *path : paths) {
        draw_leaf_data bd{};
        // A nested call also asks for an entry of its own for each path here, unlike the shaded
        // and evaluated walks, which then draw into the inherited entry.
        bd.gdlp = dl_addToDisplay(gedp->i->ged_gdp->gd_headDisplay, gedp->dbip, path);
        if (!bd.gdlp) continue;
        bd.draw_solid_lines_only = dgcdp->draw_solid_lines_only;
        bd.wireframe_color_override = dgcdp->wireframe_color_override;
        for (int k = 0; k < 3; k++) bd.wireframe_color[k] = dgcdp->wireframe_color[k];
        bd.transparency = dgcdp->transparency;
        bd.dmode = dgcdp->dmode;
        bd.v = dgcdp->v;
        bd.gedp = gedp;
        bd.skip_dashed = dgcdp->draw_no_surfaces;
        bd.kept_bytes = &kept_bytes;
        const char *one[] = {path, nullptr};
        db_walk_tree(gedp->dbip, 1, one, dgcdp->ncpu, &wdbp->wdb_initial_tree_state, nullptr,
                     wireframe_region_end, append_solid_to_display_list, &bd);
        entries.push_back(bd.gdlp);
    }

    // Possible at this point because the objects already have bounds from the walk, though none of
    // them has been plotted.
    if (dgcdp->autoview) {
        const char *av[] = {"autoview", nullptr};
        vud_odov(gedp, 1, av);
    }

    // A nested call keeps the outer call's face-count threshold.
    zv_settings *vs = dgcdp->v ? view_settings(dgcdp->v) : nullptr;
    // The threshold belongs to the view and outlives this call, so the old value is put back on
    // both ways out.
    const size_t saved_threshold = vs ? vs->bot_threshold : 0;
    if (vs && !nested) vs->bot_threshold = (size_t)dgcdp->bot_threshold;
    for (size_t k = 0; k < entries.size(); k++) {
        struct display_list *gdlp = entries[k];
        if (draw_plot_entry(gdlp, gedp, dgcdp->draw_no_surfaces) < 0) {
            // The failing entry has been gone through to its end; only the later ones can still
            // hold kept forms.
            for (size_t rest = k + 1; rest < entries.size(); rest++)
                release_kept_forms(entries[rest]);
            if (vs && !nested) vs->bot_threshold = saved_threshold;
            zu_vls_printf(gedp->ged_result, "%s: %s redraw failure\n", paths[0],
                          zu_vls_cstr(&gdlp->dl_pathname));
            return 1;
        }
    }
    if (vs && !nested) vs->bot_threshold = saved_threshold;
    return 0;
}

// ---- Shaded walk ----

struct shaded_walk {
    struct _ged_client_data *dgcdp;
};

void plot_shaded(struct db_tree_state *tsp, const struct db_full_path *pathp,
                 struct rt_db_internal *ip, struct _ged_client_data *dgcdp);

// Draws one leaf as a wireframe in the midst of a shaded walk, through a nested draw call. The
// mode is changed in a copy, so the walk goes on in its own mode. The stored default mode is
// changed for good: a later draw without a mode option starts from 0.
void draw_forced_wireframe(const struct db_full_path *pathp, struct _ged_client_data *dgcdp) {
    struct _ged_client_data copy = *dgcdp;
    dgcdp->gedp->i->ged_gdp->gd_defaultDrawMode = 0;
    copy.dmode = 0;
    char *text = db_path_to_string(pathp);
    if (!text) return;
    const char *words[] = {text, nullptr};
    ged_draw_paths(dgcdp->gedp, 1, words, kKindDraw, &copy);
    zu_free(text, "db_path_to_string");
}

// Decides for one leaf whether it can be shown as polygons in the current mode or has to fall back
// to a wireframe. It returns an empty node in each case, since the drawing is finished here.
union tree *draw_shaded_leaf(struct db_tree_state *tsp, const struct db_full_path *pathp,
                             struct rt_db_internal *ip, void *client_data) {
    auto *dgcdp = static_cast<struct _ged_client_data *>(client_data);
    // Here subtracted and intersected leaves are dropped before anything is made for them, while
    // the wireframe walk makes their objects and leaves out the plotting.
    if (dgcdp->draw_no_surfaces && (tsp->ts_sofar & (TS_SOFAR_MINUS | TS_SOFAR_INTER)))
        return empty_node();
    const int type = ip->idb_type;
    switch (dgcdp->dmode) {
        case 1:
            // Mode 1 shades only the types whose polygons can be taken directly, so it never
            // starts a Boolean evaluation; the rest become wireframes.
            if (type == ID_POLY || type == ID_BOT || type == ID_BREP)
                plot_shaded(tsp, pathp, ip, dgcdp);
            else
                draw_forced_wireframe(pathp, dgcdp);
            break;
        case 2:
        case 4:
            // Modes 2 and 4 accept more types, because plot_shaded sends those without polygons of
            // their own through the evaluated walk. Pipes are always drawn as wireframes.
            if (ip->idb_major_type == 1 && type != ID_PIPE)
                plot_shaded(tsp, pathp, ip, dgcdp);
            else
                draw_forced_wireframe(pathp, dgcdp);
            break;
        default:
            break;
    }
    return empty_node();
}

// The three polygon-like types are turned into polygons at once. For other types the path is given
// to a nested evaluated walk, which inherits dgcdp and so adds its objects to the same entry with
// the same mode and colour settings.
void plot_shaded(struct db_tree_state *tsp, const struct db_full_path *pathp,
                 struct rt_db_internal *ip, struct _ged_client_data *dgcdp) {
    const int type = ip->idb_type;
    if (type == ID_POLY || type == ID_BOT || type == ID_BREP) {
        struct zu_list vhead;
        ZU_LIST_INIT(&vhead);
        if (type == ID_POLY)
            rt_pg_plot_poly(&vhead, ip, tsp->ts_tess_tol, tsp->ts_dist_tol);
        else if (type == ID_BOT)
            rt_bot_plot_poly(&vhead, ip, tsp->ts_tess_tol, tsp->ts_dist_tol);
        else
            rt_brep_plot_poly(&vhead, DB_FULL_PATH_CUR_DIR(pathp), ip, tsp->ts_tess_tol,
                              tsp->ts_dist_tol, nullptr);
        // Takes over the blocks in vhead, so there is nothing to free here.
        draw_add_scene_obj(&vhead, pathp, tsp,
                           dgcdp->wireframe_color_override ? dgcdp->wireframe_color : nullptr,
                           dgcdp);
        return;
    }
    char *text = db_path_to_string(pathp);
    if (!text) return;
    const char *words[] = {text, nullptr};
    ged_draw_paths(dgcdp->gedp, 1, words, kKindEvaluate, dgcdp);
    zu_free(text, "db_path_to_string");
}

// Mode 5: the path converted into a B-rep, drawn shaded; false when the conversion failed.
bool draw_through_brep(struct ged *gedp, const char *path, struct _ged_client_data *dgcdp) {
    const char *mk[] = {"make_name", "tmp_shaded_eval_obj", nullptr};
    // The new name arrives as text in the result string. It is copied, stripped of trailing
    // newlines and spaces, and the string is cleared so that the helper command's output does not
    // mix with that of the draw.
    vud_odov(gedp, 2, mk);
    std::string name = zu_vls_cstr(gedp->ged_result);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    zu_vls_trunc(gedp->ged_result, 0);
    if (name.empty()) return false;
    const char *br[] = {"brep", path, name.c_str(), nullptr};
    bool ok = (vud_odov(gedp, 3, br) & GED_ERROR) == 0;
    if (ok) {
        struct directory *dp = db_lookup(gedp->dbip, name.c_str(), 0);
        struct rt_db_internal intern;
        RT_DB_INTERNAL_INIT(&intern);
        ok = dp && rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) >= 0;
        if (ok) {
            struct db_tree_state ts;
            struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
            // A copy, so that setting ts_dbip does not alter the initial state stored with the
            // database.
            struct db_tree_state init = wdbp->wdb_initial_tree_state;
            init.ts_dbip = gedp->dbip;
            db_dup_db_tree_state(&ts, &init);
            struct db_full_path fp;
            db_full_path_init(&fp);
            // The state and the path come from the object that was asked for, while the geometry
            // comes from the temporary one. The scene object thus gets the colour and path of the
            // original and keeps no link to the temporary name.
            if (db_follow_path_for_state(&ts, &fp, path, 0) == 0) plot_shaded(&ts, &fp, &intern, dgcdp);
            db_free_full_path(&fp);
            db_free_db_tree_state(&ts);
            rt_db_free_internal(&intern);
        }
    }
    // The temporary object is removed whether the conversion worked or not, and the output of the
    // commands is cleared again.
    const char *kl[] = {"kill", name.c_str(), nullptr};
    vud_odov(gedp, 2, kl);
    zu_vls_trunc(gedp->ged_result, 0);
    return ok;
}

int shaded_walk(struct ged *gedp, const std::vector<const char *> &paths,
                struct _ged_client_data *dgcdp, bool nested) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    int ret = 0;
    for (const char *path : paths) {
        // The loop changes the entry and perhaps the mode in dgcdp, so both are restored after
        // each path. In mode 5, a path that falls back to mode 2 does not stop the next one from
        // trying mode 5 again.
        struct _ged_client_data saved = *dgcdp;
        // A nested call draws into the entry it inherited, so its objects stay with the outer
        // path.
        if (!nested) dgcdp->gdlp = dl_addToDisplay(gedp->i->ged_gdp->gd_headDisplay, gedp->dbip, path);
        if (!dgcdp->gdlp) {
            *dgcdp = saved;
            continue;
        }
        if (dgcdp->dmode == 5) {
            if (draw_through_brep(gedp, path, dgcdp)) {
                *dgcdp = saved;
                continue;
            }
            // The conversion failed, so this path is walked in mode 2. The stored default mode is
            // reset too and, unlike dgcdp, is not restored.
            gedp->i->ged_gdp->gd_defaultDrawMode = 0;
            dgcdp->dmode = 2;
        }
        const char *one[] = {path, nullptr};
        // One thread only: the leaves share dgcdp and may start further draw calls from inside the
        // walk.
        ret = db_walk_tree(gedp->dbip, 1, one, 1, &wdbp->wdb_initial_tree_state, nullptr,
                           wireframe_region_end, draw_shaded_leaf, dgcdp);
        *dgcdp = saved;
    }
    // Only a walk result of -2 becomes a failure, and ret holds the result of the last path that
    // was walked.
    return ret == -2 ? 1 : 0;
}

// ---- Evaluated walk ----

int nmg_region_start(struct db_tree_state *tsp, const struct db_full_path *pathp,
                     const struct rt_comb_internal *comb, void *client_data) {
    auto *dgcdp = static_cast<struct _ged_client_data *>(client_data);
    struct ged *gedp = dgcdp->gedp;
    if (rt_debug & RT_DEBUG_TREEWALK) {
        char *text = db_path_to_string(pathp);
        zu_vls_printf(gedp->ged_result, "nmg_region_start(%s)\n", text ? text : "");
        zu_free(text, "db_path_to_string");
        if (comb && comb->tree) rt_pr_tree(comb->tree, 1);
        db_pr_tree_state(tsp);
    }
    // A tree that is not one plain leaf contains an operation, which needs the evaluated route.
    if (!comb || !comb->tree || comb->tree->tr_op != OP_DB_LEAF) return 0;
    const union tree *tp = comb->tree;
    struct directory *dp = db_lookup(tsp->ts_dbip, tp->tr_l.tl_name, 0);
    if (!dp) return 0;

    mat_t xlated;
    // The leaf's matrix applies first and the matrix gathered down to the region after it, so the
    // primitive is read already in its final position.
    if (tp->tr_l.tl_mat)
        zn_mat_mul(xlated, tsp->ts_mat, tp->tr_l.tl_mat);
    else
        MAT_COPY(xlated, tsp->ts_mat);

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, tsp->ts_dbip, xlated) < 0) return 0;

    struct zu_list vhead;
    ZU_LIST_INIT(&vhead);
    const char *label = nullptr;
    switch (intern.idb_type) {
        case ID_BREP:
            label = "ID_BREP";
            if (dgcdp->draw_wireframes)
                rt_brep_plot(&vhead, &intern, tsp->ts_tess_tol, tsp->ts_dist_tol, nullptr);
            else
                rt_brep_plot_poly(&vhead, DB_FULL_PATH_CUR_DIR(pathp), &intern, tsp->ts_tess_tol,
                                  tsp->ts_dist_tol, nullptr);
            break;
        case ID_BOT:
            label = "ID_BOT";
            if (dgcdp->draw_wireframes)
                rt_bot_plot(&vhead, &intern, tsp->ts_tess_tol, tsp->ts_dist_tol, nullptr);
            else
                rt_bot_plot_poly(&vhead, &intern, tsp->ts_tess_tol, tsp->ts_dist_tol);
            break;
        case ID_POLY:
            label = "ID_POLY";
            if (dgcdp->draw_wireframes)
                rt_pg_plot(&vhead, &intern, tsp->ts_tess_tol, tsp->ts_dist_tol, nullptr);
            else
                rt_pg_plot_poly(&vhead, &intern, tsp->ts_tess_tol, tsp->ts_dist_tol);
            break;
        default:
            // Not a type with polygons of its own: the form is dropped and the region goes the
            // normal way.
            rt_db_free_internal(&intern);
            return 0;
    }
    if (rt_debug & RT_DEBUG_TREEWALK) zu_log("fastpath draw %s %s\n", label, dp->d_namep);

    // pathp ends at the region, so the leaf is added to a copy; the scene object is then filed
    // under the full path of the primitive.
    struct db_full_path pp;
    db_full_path_init(&pp);
    db_dup_full_path(&pp, pathp);
    db_add_node_to_full_path(&pp, dp);
    draw_add_scene_obj(&vhead, &pp, tsp,
                       dgcdp->wireframe_color_override ? dgcdp->wireframe_color : nullptr, dgcdp);
    db_free_full_path(&pp);
    rt_db_free_internal(&intern);
    dgcdp->fastpath_count++;
    return -1;
}

// Evaluates the tessellated tree of one region, turns the result into drawing blocks and hands
// them to a scene object. An empty tree is passed back as it is; any other is freed here, on
// success and on failure alike, and null is returned so that no later step uses it.
union tree *nmg_region_end(struct db_tree_state *tsp, const struct db_full_path *pathp,
                           union tree *curtree, void *client_data) {
    auto *dgcdp = static_cast<struct _ged_client_data *>(client_data);
    struct ged *gedp = dgcdp->gedp;
    char *text = db_path_to_string(pathp);
    if (rt_debug & RT_DEBUG_TREEWALK)
        zu_vls_printf(gedp->ged_result, "nmg_region_end() path='%s'\n", text ? text : "");
    else
        zu_vls_printf(gedp->ged_result, "%s:\n", text ? text : "");

    if (!curtree || curtree->tr_op == OP_NOP) {
        zu_free(text, "db_path_to_string");
        return curtree;
    }
    const struct zn_tol *tol = tsp->ts_dist_tol;
    // The one model shared by every region of the walk, which evaluated_walk creates and frees; it
    // must not be freed here.
    struct model *m = *tsp->ts_m;
    struct nmgregion *r = nullptr;
    bool failed = false;
    if (dgcdp->draw_nmg_only) {
        // Without evaluation there is a region to draw only if the tree is a single tessellated
        // leaf. A tree with an operation is reported and not drawn.
        if (curtree->tr_op != OP_TESS) {
            zu_vls_printf(gedp->ged_result,
                          "Cannot use '-d' option when Boolean evaluation is required\n");
            failed = true;
        } else {
            r = curtree->tr_d.td_r;
        }
    } else {
        int bad = 0;
        // Two kinds of failure are told apart: an evaluation that is broken off makes
        // nmg_recovering return false and is reported, while one that finishes with a nonzero
        // status just ends the region without a drawing.
        if (!nmg_recovering([&] { bad = nmg_boolean(curtree, m, &rt_vlfree, tol); })) {
            zu_vls_printf(gedp->ged_result, "WARNING: Boolean evaluation of %s failed!\n",
                          text ? text : "");
            failed = true;
        } else if (bad) {
            failed = true;
        } else {
            // A successful evaluation leaves its result in the root of the tree. It can be null,
            // when nothing is left of the region, and then no object is made.
            r = curtree->tr_d.td_r;
        }
    }

    if (!failed && r && !dgcdp->do_not_draw_nmg_solids) {
        // The triangulation is run on the whole model and not just on this region. It is guarded
        // like the evaluation, so a failure costs this region its drawing but does not end the
        // walk.
        if (dgcdp->nmg_triangulate &&
            !nmg_recovering([&] { nmg_triangulate_model(m, &rt_vlfree, tol); })) {
            zu_vls_printf(gedp->ged_result, "WARNING: Triangulation of %s failed!\n",
                          text ? text : "");
            failed = true;
        }
        if (!failed) {
            // The options are packed as bits for nmg_r_to_vlist. With neither wireframes nor any
            // other option the value is 1; adding normals gives 1 + 2 = 3.
            unsigned style = 0;
            if (!dgcdp->draw_wireframes) style |= 1;
            if (dgcdp->draw_normals) style |= 2;
            if (dgcdp->shade_per_vertex_normals) style |= 4;
            if (dgcdp->draw_no_surfaces) style |= 8;
            struct zu_list vhead;
            ZU_LIST_INIT(&vhead);
            nmg_r_to_vlist(&vhead, r, style, &rt_vlfree);
            draw_add_scene_obj(&vhead, pathp, tsp,
                               dgcdp->wireframe_color_override ? dgcdp->wireframe_color : nullptr,
                               dgcdp);
            // Edge uses from all the regions gather in one block set, which evaluated_walk turns
            // into objects after the last path.
            if (dgcdp->draw_edge_uses && dgcdp->draw_edge_uses_vbp)
                nmg_vlblock_r(dgcdp->draw_edge_uses_vbp, r, 1, &rt_vlfree);
        }
    }
    zu_free(text, "db_path_to_string");
    // Must come after the drawing, because r was taken from this tree.
    db_free_tree(curtree);
    return nullptr;
}

// The evaluated walk's leaf: the primitive tessellated into the walk's own model, so that every
// region of the walk lives in the one model freed at its end (also where a region is drawn
// without evaluation or its evaluation fails).
union tree *tess_into_walk_model(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                 struct rt_db_internal *ip, void *) {
    struct directory *dp = DB_FULL_PATH_CUR_DIR(pathp);
    // A null return stands for a leaf without geometry: a broken path, a type that cannot be
    // tessellated, or a tessellation that failed.
    if (!dp || !ip->idb_functab || !ip->idb_functab->ft_tessellate) return nullptr;
    struct nmgregion *r = nullptr;
    if (ip->idb_functab->ft_tessellate(&r, *tsp->ts_m, ip, tsp->ts_tess_tol, tsp->ts_dist_tol) < 0 ||
        !r) {
        zu_log("ERROR(%s): tessellation failure\n", dp->d_namep);
        return nullptr;
    }
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = OP_TESS;
    // The node gets its own copy of the name, so the tree can be freed without touching the
    // directory entry.
    tp->tr_d.td_name = zu_strdupm(dp->d_namep, "region name");
    tp->tr_d.td_r = r;
    return tp;
}

// Sets up what all the regions share, namely the model and the optional edge-use blocks, walks
// each path, then turns the edge uses into objects and frees the model.
int evaluated_walk(struct ged *gedp, const std::vector<const char *> &paths,
                   struct _ged_client_data *dgcdp, bool nested) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    // A local copy, so that the pointer to this call's model never ends up in the state stored
    // with the database.
    struct db_tree_state init = wdbp->wdb_initial_tree_state;
    struct model *m = nmg_mm();
    init.ts_m = &m;
    if (dgcdp->draw_edge_uses) {
        zu_vls_printf(gedp->ged_result, "Doing the edgeuse thang (-u)\n");
        dgcdp->draw_edge_uses_vbp = zv_vlblock_init(&rt_vlfree, 32);
    }
    int ret = 0;
    for (const char *path : paths) {
        if (!nested) dgcdp->gdlp = dl_addToDisplay(gedp->i->ged_gdp->gd_headDisplay, gedp->dbip, path);
        if (!dgcdp->gdlp) continue;
        const char *one[] = {path, nullptr};
        // A single thread, since the regions share one model and one dgcdp. The region-start hook
        // is passed only when the fast path was asked for; otherwise each region is tessellated
        // and evaluated.
        ret = db_walk_tree(gedp->dbip, 1, one, 1, &init,
                           dgcdp->fast_path ? nmg_region_start : nullptr, nmg_region_end,
                           dgcdp->nmg_use_tnurbs ? nmg_booltree_leaf_tnurb : tess_into_walk_model,
                           dgcdp);
    }
    if (dgcdp->draw_edge_uses && dgcdp->draw_edge_uses_vbp) {
        _ged_cvt_vlblock_to_solids(gedp, dgcdp->draw_edge_uses_vbp, "_EDGEUSES_", 0);
        zv_vlblock_free(dgcdp->draw_edge_uses_vbp);
        // Cleared so that no freed block set stays behind in dgcdp, which belongs to the caller.
        dgcdp->draw_edge_uses_vbp = nullptr;
    }
    // Freed only after the last path. The scene objects hold drawing blocks, not parts of the
    // model, so they outlast it.
    nmg_km(m);
    // A walk whose every region went through the fast path walked nothing: that is no failure.
    return ret == -2 ? 1 : 0;
}

}  // namespace

// Returns the former budget so that a caller can restore it. A budget of 0 keeps no forms, as each
// one costs at least 1. The variable is read by the walking threads without a lock, so change it
// only between draws.
size_t _ged_draw_kept_form_budget(size_t bytes) {
    const size_t was = kept_form_budget;
    kept_form_budget = bytes;
    return was;
}

// Reads three numbers with any run of non-digits between them. "10/20/300" gives 10, 20, 255, and
// numbers missing at the end become 0, so "10" gives 10, 0, 0.
void ged_read_rgb3(const char *text, unsigned char rgb[3]) {
    const char *p = text;
    int v[3];
    for (int k = 0; k < 3; k++) {
        if (k > 0) {
            while (*p && (*p >= '0' && *p <= '9')) p++;
            while (*p && !(*p >= '0' && *p <= '9')) p++;
        }
        v[k] = atoi(p);
    }
    // The cast to unsigned lets one comparison cover both ends: a negative value turns into a very
    // large one and is stored as 255.
    for (int k = 0; k < 3; k++) rgb[k] = (unsigned)v[k] >= 255 ? 255 : (unsigned char)v[k];
}

// Makes one finished scene object from ready drawing blocks. It takes the blocks in every case,
// moving them into the object or returning them to the pool, so callers never free vhead. tsp and
// color may be null.
void draw_add_scene_obj(struct zu_list *vhead, const struct db_full_path *pathp,
                        const struct db_tree_state *tsp, const unsigned char *color,
                        struct _ged_client_data *dgcdp) {
    if (!dgcdp || !dgcdp->v || !dgcdp->gdlp) {
        free_chain(vhead);
        return;
    }
    ged_zv_data *d = nullptr;
    zu_semaphore_acquire(RT_SEM_MODEL);
    struct zv_scene_obj *s = new_dl_obj(dgcdp, pathp, &d);
    zu_semaphore_release(RT_SEM_MODEL);
    if (!s) {
        free_chain(vhead);
        return;
    }
    // An object that comes with an empty list may still carry an old length, and give_chain only
    // adds to it.
    if (ZU_LIST_IS_EMPTY(&s->vlist)) s->vlist_len = 0;
    give_chain(s, vhead);
    // Needs the blocks in place, since the bounds are measured from them.
    zv_scene_obj_bound(s, dgcdp->v);
    // With a tree state, a given colour wins over the material. Without one, a given colour is
    // used and otherwise plain red, set directly without a look at the colour table.
    if (tsp) {
        d->region_id = (int16_t)tsp->ts_regionid;
        if (color)
            fixed_color(s, d, color);
        else
            state_color(s, d, tsp, dgcdp->gedp->dbip);
    } else if (color) {
        fixed_color(s, d, color);
    } else {
        const unsigned char red[3] = {255, 0, 0};
        memcpy(d->basecolor, red, 3);
        memcpy(s->color, red, 3);
        d->use_own_color = d->fallback_to_default = d->default_color_in_use = 0;
    }
    // A nonzero mode also keeps draw_plot_entry from replacing these blocks, as it replots only
    // objects of mode 0.
    s->settings->draw_mode = dgcdp->dmode;
    s->settings->transparency = dgcdp->transparency;
    zu_semaphore_acquire(RT_SEM_MODEL);
    append_to_entry(dgcdp, s);
    zu_semaphore_release(RT_SEM_MODEL);
    // Called with the lock released and only after the object is complete and part of its entry.
    ged_create_vlist_solid_cb(dgcdp->gedp, s);
}

// Plots anew each mode 0 object of the entry from its primitive. A failing object is counted and
// passed over so that the others are still drawn. Returns 0 when all went well, else minus the
// number of failures, for example -2 for two.
int draw_plot_entry(struct display_list *gdlp, struct ged *gedp, int skip_dashed) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    struct zview *v = gedp->ged_current_view;
    int failures = 0;
    // The objects of an entry were made in walk order, which mostly follows the file.
    db_read_ahead_begin(gedp->dbip);
    plot_prefetch ahead(&gdlp->dl_head_scene_obj);
    struct zv_scene_obj *s;
    ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) {
        // Has to come before the tests that skip an object, or the window would fall behind the
        // loop.
        ahead.step();
        if (skip_dashed && s->line_style) continue;
        if (s->settings->draw_mode != 0) continue;
        // The entry may have been plotted before; the old lines go back to the pool and the length
        // restarts at 0, because give_chain adds to it.
        free_chain(&s->vlist);
        s->vlist_len = 0;
        // Blocks of erased objects went back to their view's pool, not to the one the plots
        // take from: plot into those before allocating new ones (the pool is mostly empty once
        // taken, and then the lock is not needed).
        if (ZU_LIST_IS_EMPTY(&rt_vlfree) && s->vlfree && s->vlfree != &rt_vlfree &&
            s->vlfree->forw && !ZU_LIST_IS_EMPTY(s->vlfree)) {
            zu_semaphore_acquire(RT_SEM_MODEL);
            splice_blocks(&rt_vlfree, s->vlfree);
            zu_semaphore_release(RT_SEM_MODEL);
        }
        ged_zv_data *d = static_cast<ged_zv_data *>(s->user_data);
        // An object without data or with an empty path cannot be traced to a primitive and counts
        // as a failure.
        struct directory *dp = (d && d->path.fp_len) ? DB_FULL_PATH_CUR_DIR(&d->path) : nullptr;
        if (!dp) {
            failures++;
            continue;
        }
        struct rt_db_internal intern;
        if (plot_form(&intern, d, dp, gedp->dbip, s->matrix) < 0) {
            failures++;
            continue;
        }
        const struct rt_functab *ft = intern.idb_functab;
        struct zu_list vhead;
        ZU_LIST_INIT(&vhead);
        // Starts as a failure, so a type with no usable plot function is counted as one.
        int r = -1;
        // The adaptive plot is used only when the view asks for level of detail and the type
        // offers one. It gets the size that the walk stored; all other cases take the plain plot.
        if (v && view_settings(v)->lod_other && ft && ft->ft_adaptive_plot)
            r = ft->ft_adaptive_plot(&vhead, &intern, &wdbp->wdb_tol, v, s->size);
        else if (ft && ft->ft_plot)
            r = ft->ft_plot(&vhead, &intern, &wdbp->wdb_ttol, &wdbp->wdb_tol, v);
        // Done before the result is tested, so the form is released on both outcomes.
        rt_db_free_internal(&intern);
        if (r < 0) {
            zu_log("%s: plot failure\n", dp->d_namep);
            free_chain(&vhead);
            failures++;
            continue;
        }
        give_chain(s, &vhead);
    }
    db_read_ahead_end(gedp->dbip);
    // Reached even when some objects failed, so the ones that did plot are still passed on.
    ged_create_vlist_display_list_cb(gedp, gdlp);
    return -failures;
}

// The common entry for drawing. Without inherited data it parses options from argv and fills its
// own settings. With inherited data it is a nested call from a running walk: argv then holds only
// paths, and the outer settings are used and may be changed in place.
int ged_draw_paths(struct ged *gedp, int argc, const char *argv[], int kind,
                   struct _ged_client_data *inherited) {
    struct _ged_client_data local{};
    struct _ged_client_data *dgcdp = inherited;
    int first = 0;
    if (!inherited) {
        dgcdp = &local;
        local.gedp = gedp;
        local.v = gedp->ged_current_view;
        local.transparency = 1.0;
        // -1 marks that no mode was given; the stored default is filled in after the options are
        // read.
        local.dmode = -1;
        local.nmg_triangulate = 1;
        local.ncpu = 1;
        local.autoview = (local.v && view_settings(local.v)->lod_other) ? 1 : 0;

        std::vector<const char *> words;
        // zu_getopt starts at index 1, so a command name is put in front of the arguments. The
        // closing null is left out of the count passed to it.
        words.push_back("draw");
        for (int k = 0; k < argc; k++) words.push_back(argv[k]);
        words.push_back(nullptr);
        // The parser keeps its position in globals, which an earlier command may have moved. Its
        // own messages are turned off because errors are reported through the result string below.
        zu_optind = 1;
        zu_opterr = 0;
        int c;
        while ((c = zu_getopt((int)words.size() - 1, const_cast<char *const *>(words.data()),
                              "dfhm:nqstuvwx:C:STP:A:oRL:M")) != -1) {
            switch (c) {
                case 'd': local.draw_nmg_only = 1; break;
                case 'f': local.fast_path = 1; break;
                case 'h': local.dmode = 4; break;
                case 'm': {
                    int m = atoi(zu_optarg);
                    // The user's numbers differ from the internal modes: 3 becomes 5, the B-rep
                    // route, because 3 inside stands for the evaluated walk, and 5 becomes 6, the
                    // E command. Negative numbers mean not given, and anything above 5, such as 7,
                    // becomes 2.
                    if (m == 3) m = 5;
                    else if (m == 5) m = 6;
                    else if (m < 0) m = -1;
                    else if (m > 5) m = 2;
                    local.dmode = m;
                    break;
                }
                case 'n': local.draw_normals = 1; break;
                case 'q': local.do_not_draw_nmg_solids = 1; break;
                case 's': local.draw_solid_lines_only = 1; break;
                case 't': local.nmg_use_tnurbs = 1; break;
                case 'u': local.draw_edge_uses = 1; break;
                case 'v': local.shade_per_vertex_normals = 1; break;
                case 'w': local.draw_wireframes = 1; break;
                case 'x': {
                    fastf_t t = atof(zu_optarg);
                    if (t < 0.0) t = 0.0;
                    if (t > 1.0) t = 1.0;
                    local.transparency = t;
                    break;
                }
                case 'C':
                    local.wireframe_color_override = 1;
                    ged_read_rgb3(zu_optarg, local.wireframe_color);
                    break;
                case 'S': local.draw_no_surfaces = 1; break;
                case 'T': local.nmg_triangulate = 0; break;
                case 'P': {
                    int n = atoi(zu_optarg);
                    // Kept between 1 and MAX_PSW, so "-P 0", or a word that is not a number, gives
                    // one thread.
                    local.ncpu = n < 1 ? 1 : (n > MAX_PSW ? MAX_PSW : n);
                    break;
                }
                case 'R': local.autoview = 0; break;
                case 'L': {
                    int n = atoi(zu_optarg);
                    if (n < 0) {
                        zu_vls_printf(gedp->ged_result, "invalid -L argument: %s\n", zu_optarg);
                        return 1;
                    }
                    local.bot_threshold = n;
                    break;
                }
                // Accepted without effect here. Option A takes an argument, so listing it also
                // keeps that argument from being read as a path.
                case 'A':
                case 'o':
                case 'M':
                    break;
                default:
                    // An option that lacks its argument also lands here, which is why L gets its
                    // own message.
                    if (zu_optopt == 'L') {
                        zu_vls_printf(gedp->ged_result, "-L requires an option\n");
                        return 1;
                    }
                    zu_vls_printf(gedp->ged_result, "unrecognized option - %c\n", zu_optopt);
                    return 1;
            }
        }
        // zu_optind counts the added command name, argv does not. For "-m 1 a.r" it ends at 3, so
        // first is 2 and argv[2] is "a.r".
        first = zu_optind - 1;
        if (first >= argc) {
            zu_vls_printf(gedp->ged_result, "Please specify one or more objects to be drawn.\n");
            return -1;
        }
        // An evaluate call overrides any mode option. A draw without one takes the stored default
        // when that is positive, else 0, the wireframe.
        if (kind == kKindEvaluate)
            local.dmode = 3;
        else if (kind == kKindDraw && local.dmode < 0)
            local.dmode = gedp->i->ged_gdp->gd_defaultDrawMode > 0
                              ? gedp->i->ged_gdp->gd_defaultDrawMode : 0;
    }
    std::vector<const char *> paths(argv + first, argv + argc);
    const bool nested = inherited != nullptr;

    int ret;
    if (kind == kKindEvaluate) {
        ret = evaluated_walk(gedp, paths, dgcdp, nested);
    } else if (kind == kKindDraw) {
        const int mode = nested && dgcdp->dmode == 3 ? 3 : dgcdp->dmode;
        switch (mode) {
            case 1:
            case 2:
            case 4:
            case 5:
                ret = shaded_walk(gedp, paths, dgcdp, nested);
                break;
            // Passes only the paths on to the separate E command; the other options read above are
            // not handed over.
            case 6: {
                std::vector<const char *> ev;
                ev.push_back("E");
                for (const char *p : paths) ev.push_back(p);
                ev.push_back(nullptr);
                ret = vud_odov(gedp, (int)ev.size() - 1, ev.data());
                break;
            }
            default:
                ret = wireframe_walk(gedp, paths, dgcdp, nested);
                break;
        }
    } else {
        zu_vls_printf(gedp->ged_result, "ERROR, bad kind\n");
        return -1;
    }
    // Only the outermost call reports the count, so nested calls do not print it in the middle of
    // a draw.
    if (!nested && local.fastpath_count)
        zu_log("%d region%s rendered through polygon fastpath\n", local.fastpath_count,
               local.fastpath_count == 1 ? "" : "s");
    return ret;
}
