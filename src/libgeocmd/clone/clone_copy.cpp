// The clone copy engines (full tree copies, region copies sharing their primitives, referencing
// combinations) and the rectangular, spherical and cylindrical placement grids.

#include <math.h>
#include <stdio.h>

#include <tracer/comb.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "clone_private.h"

namespace {

// Threshold for the "present" members of the state: an option counts as given when the absolute
// value of its marker reaches this, so a marker of zero means not given.
constexpr fastf_t kPresent = 1e-77;

// fmt is used as a printf format with name as its sole argument, so it must hold exactly one %s.
void say(clone_state *st, const char *fmt, const char *name) {
    zu_vls_printf(st->gedp->ged_result, fmt, name);
}

// An empty name stands for a copy that was not made, so it yields null here without a lookup.
// Callers can therefore pass a slot of a names entry directly.
struct directory *find(const struct db_i *dbip, const std::string &name) {
    return name.empty() ? nullptr : db_lookup(dbip, name.c_str(), 0);
}

// Adds a directory entry for name and writes ip under it; false (the entry removed again, ip
// freed) when either fails. *added tells whether the entry was made.
bool write_object(struct db_i *dbip, const std::string &name, int flags, unsigned char minor,
                  struct rt_db_internal *ip, bool *added) {
    // The entry starts with a placeholder address; writing the object below gives it real storage.
    // The order matters because rt_db_put_internal needs a directory entry to write to.
    struct directory *dp = db_diradd(dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, flags, &minor);
    *added = dp != nullptr;
    if (!dp) {
        rt_db_free_internal(ip);
        return false;
    }
    if (rt_db_put_internal(dp, dbip, ip, nullptr) < 0) {
        db_dirdelete(dbip, dp);
        return false;
    }
    return true;
}

// Visits the database leaves of a tree: right operand before left; other node kinds end their
// branch. f returns false to stop the walk.
template <class F>
bool walk_leaves(union tree *tp, F &&f) {
    // An empty tree counts as a completed walk, so a combination without members needs no check by
    // the caller. A false from f travels up through the && chains and keeps later branches from
    // being visited.
    if (!tp) return true;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            return walk_leaves(tp->tr_b.tb_right, f) && walk_leaves(tp->tr_b.tb_left, f);
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            return walk_leaves(tp->tr_b.tb_left, f);
        case OP_DB_LEAF:
            return f(tp);
        default:
            return true;
    }
}

// The substitution applies to the first copy only. Later copies take their name from the copy
// before, which already carries the replacement, so searching again could change the name a second
// time.
const char *subs_search(const clone_state *st, uint64_t i) {
    return i == 0 ? st->subs_search.c_str() : "";
}
const char *subs_repl(const clone_state *st, uint64_t i) {
    return i == 0 ? st->subs_replacement.c_str() : "";
}

}  // namespace

// Builds the transform of one copy step. Points are column vectors with the translation in
// elements 3, 7 and 11, so a point is first rotated, then mirrored, then translated. With no
// option given the result is the identity.
void clone_linear_matrix(mat_t m, const clone_state *st) {
    MAT_IDN(m);
    if (st->mirror_axis >= 0 && st->mirror_axis < 3) {
        const int c = st->mirror_axis;
        // Reflects across the plane at mirror_distance on axis c by mapping x to 2d - x. With axis
        // 0 and distance 5, x = 3 becomes -3 + 10 = 7.
        m[c * 4 + c] = -1;
        m[c * 4 + 3] = 2 * st->mirror_distance;
    }
    if (fabs(st->translation.present) >= kPresent) {
        // Added to the offset rather than assigned, because a mirror may already have put 2d
        // there. With the mirror at 5 and a translation of 1, x = 3 ends at 8.
        m[3] += st->translation.v[0];
        m[7] += st->translation.v[1];
        m[11] += st->translation.v[2];
    }
    if (fabs(st->rotation.present) >= kPresent) {
        mat_t r, about, out;
        zn_mat_angles(r, st->rotation.v[0], st->rotation.v[1], st->rotation.v[2]);
        // Without a pivot the rotation is about the origin.
        if (fabs(st->pivot.present) >= kPresent) {
            zn_mat_xform_about_pnt(about, r, st->pivot.v);
            MAT_COPY(r, about);
        }
        // The rotation is the right-hand factor, so it acts on the point before mirror and
        // translation. Swapping the factors would also rotate the offsets. The product is built in
        // a separate matrix so that m is not overwritten while it is being read.
        zn_mat_mul(out, m, r);
        MAT_COPY(m, out);
    }
}

// Tree walk callback for primitives; state must be the clone_state. It makes all copies of one
// primitive and records their names, by copy number, in st->names, where clone_rename_members
// looks them up.
void clone_copy_leaf(struct db_i *dbip, struct directory *dp, void *state) {
    auto *st = static_cast<clone_state *>(state);
    const std::string n = dp->d_namep;
    // A primitive used in several places of the tree is reached more than once. The first visit
    // makes the copies, and later visits must not make a second set.
    if (st->names.count(n)) return;
    std::vector<std::string> &slots = st->names[n];
    mat_t lin;
    clone_linear_matrix(lin, st);
    // A placement matrix given by the caller replaces the mirror, translation and rotation
    // options; the two are not combined.
    const fastf_t *t = st->placement ? st->placement : lin;
    for (uint64_t i = 0; i < st->copies; ++i) {
        // The slot is added before anything can fail, so that index i in slots stays equal to the
        // copy number even when a copy is skipped.
        slots.emplace_back();
        // Copies form a chain: each is read from the one before and moved by the same matrix, so
        // steps add up. A translation of 10 puts three copies at 10, 20 and 30. If a link is
        // missing, the copies after it are skipped and their slots stay empty.
        struct directory *src = i == 0 ? dp : find(dbip, slots[i - 1]);
        if (!src) continue;
        std::string name =
            clone_next_name(dbip, src->d_namep, st->increment, st->second_number,
                            subs_search(st, i), subs_repl(st, i), st->name_ctx_in_use);
        slots[i] = name;
        struct rt_db_internal in;
        // Reading with t applies the transform to the geometry itself, so the written primitive
        // holds moved coordinates and needs no matrix above it.
        if (rt_db_get_internal(&in, src, dbip, t) < 0) {
            say(st, "clone: rt_db_get_internal failed for \"%s\"\n", n.c_str());
            continue;
        }
        bool added;
        if (!write_object(dbip, name, dp->d_flags, dp->d_minor_type, &in, &added)) {
            say(st, "clone: failed to write \"%s\"\n", name.c_str());
            st->write_failed = true;
            continue;
        }
        st->written += name + " ";
    }
}

// Points each leaf of the tree at copy number i of its member. If "m" has the slots {"m1", "m2"},
// i = 1 turns "m" into "m2". The members must already be in st->names. On -1 some leaves may
// already be renamed, so the caller has to discard the tree.
int clone_rename_members(clone_state *st, union tree *tp, uint64_t i) {
    if (!tp) return 0;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            if (clone_rename_members(st, tp->tr_b.tb_right, i) < 0) return -1;
            return clone_rename_members(st, tp->tr_b.tb_left, i);
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            return clone_rename_members(st, tp->tr_b.tb_left, i);
        case OP_DB_LEAF: {
            auto it = st->names.find(tp->tr_l.tl_name);
            // A member whose copy of this number was not made would leave an empty member name.
            if (it == st->names.end() || i >= it->second.size() || it->second[i].empty()) {
                say(st, "clone: unknown member \"%s\"\n", tp->tr_l.tl_name);
                return -1;
            }
            // The tree owns its leaf names, so the old string is released and a fresh heap copy
            // takes its place. The lookup above must come first because it reads the old name.
            zu_free(tp->tr_l.tl_name, "tl_name");
            tp->tr_l.tl_name = zu_strdupm(it->second[i].c_str(), "tl_name");
            return 0;
        }
        default:
            zu_vls_printf(st->gedp->ged_result, "clone: unsupported tree opcode %d\n", tp->tr_op);
            return -1;
    }
}

// Tree walk callback for combinations, the counterpart of clone_copy_leaf. It relies on the
// members having been visited first, since their copies' names are needed to rewrite the tree. A
// combination met again is skipped.
void clone_copy_comb(struct db_i *dbip, struct directory *dp, void *state) {
    auto *st = static_cast<clone_state *>(state);
    const std::string n = dp->d_namep;
    if (st->names.count(n)) return;
    std::vector<std::string> &slots = st->names[n];
    for (uint64_t i = 0; i < st->copies; ++i) {
        slots.emplace_back();
        // Every copy is read from C itself: a missing earlier copy only lends its name, so
        // that each copy number reports its own failure.
        const std::string src = i == 0 ? n : slots[i - 1];
        if (src.empty()) continue;
        std::string name =
            clone_next_name(dbip, src.c_str(), 1, st->second_number, subs_search(st, i),
                            subs_repl(st, i), st->name_ctx_in_use);
        slots[i] = name;
        struct directory *cdp = find(dbip, n);
        if (!cdp) continue;
        struct rt_db_internal in;
        // Read without a matrix: the copied primitives below already carry the transform, and
        // applying it here as well would move the geometry twice.
        if (rt_db_get_internal(&in, cdp, dbip, nullptr) < 0) {
            say(st, "clone: cannot read \"%s\"\n", n.c_str());
            return;
        }
        unsigned char minor = cdp->d_minor_type;
        struct directory *ndp =
            db_diradd(dbip, name.c_str(), RT_DIR_PHONY_ADDR, 0, cdp->d_flags, &minor);
        if (!ndp) {
            say(st, "clone: cannot add \"%s\" to directory\n", name.c_str());
            rt_db_free_internal(&in);
            return;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
        // A member without a copy fails this copy number alone.
        if (comb->tree && clone_rename_members(st, comb->tree, i) < 0) {
            rt_db_free_internal(&in);
            // The directory entry was made before the members were renamed, so it has to be
            // removed again, or the name would remain without an object behind it.
            db_dirdelete(dbip, ndp);
            continue;
        }
        if (rt_db_put_internal(ndp, dbip, &in, nullptr) < 0) {
            say(st, "clone: write failed for \"%s\"\n", name.c_str());
            db_dirdelete(dbip, ndp);
            return;
        }
        st->written += name + " ";
    }
}

// Copies the first object of the state with everything below it, st->copies times, and returns the
// entry of copy 0, or null when that copy does not exist. Later copies can be missing even when
// the result is not null. After the call st->names maps each visited source to its copies.
struct directory *clone_deep_copy(clone_state *st) {
    if (st->objects.empty() || st->copies == 0) return nullptr;
    struct db_i *dbip = st->gedp->dbip;
    st->names.clear();
    struct directory *src = st->objects[0];
    if (src->d_flags & RT_DIR_COMB) {
        db_treewalk_basic(dbip, src, clone_copy_comb, clone_copy_leaf, st);
    } else if (src->d_flags & RT_DIR_SOLID) {
        clone_copy_leaf(dbip, src, st);
    } else {
        say(st, "clone: \"%s\" is neither comb nor solid\n", src->d_namep);
        return nullptr;
    }
    auto it = st->names.find(src->d_namep);
    // Looked up in the database rather than taken from the recorded name, because a name is
    // recorded before the write and does not prove that the object exists.
    struct directory *first =
        it != st->names.end() && !it->second.empty() ? find(dbip, it->second[0]) : nullptr;
    if (!first) say(st, "clone: failed to create a copy of \"%s\"\n", src->d_namep);
    return first;
}

// Moves a tree by m without touching primitives, by carrying the matrix down to the regions and
// storing it on their members. It rewrites dp and the combinations below it in place, so it is
// meant for fresh copies, not for the source.
void clone_push_matrix(struct db_i *dbip, struct directory *dp, const mat_t m) {
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return;
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return;
    auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
    if (comb->region_flag) {
        walk_leaves(comb->tree, [&](union tree *tp) {
            if (tp->tr_l.tl_mat) {
                mat_t out;
                // m goes on the left so that it acts after the member's own matrix: the member is
                // placed within the region first, then the region is moved.
                zn_mat_mul(out, m, tp->tr_l.tl_mat);
                MAT_COPY(tp->tr_l.tl_mat, out);
            } else {
                tp->tr_l.tl_mat = zn_mat_dup(m);
            }
            return true;
        });
    } else {
        walk_leaves(comb->tree, [&](union tree *tp) {
            struct directory *mdp = db_lookup(dbip, tp->tr_l.tl_name, 0);
            // A member that is missing or is not a combination is passed over, and its matrix
            // stays as it was.
            if (!mdp || !(mdp->d_flags & RT_DIR_COMB)) return true;
            mat_t sub;
            if (tp->tr_l.tl_mat)
                zn_mat_mul(sub, m, tp->tr_l.tl_mat);
            else
                MAT_COPY(sub, m);
            clone_push_matrix(dbip, mdp, sub);
            // The member's matrix is now part of sub and has been pushed below. Leaving it here
            // would apply it a second time.
            if (tp->tr_l.tl_mat) zu_free(tp->tr_l.tl_mat, "tl_mat");
            tp->tr_l.tl_mat = nullptr;
            return true;
        });
    }
    rt_db_put_internal(dp, dbip, &in, nullptr);
}

// Copies combinations down to the regions and returns the name a parent should use for x: the
// copy's name, or x itself where nothing was copied. Primitives keep their names, so copied
// regions share them with the source. st->names remembers each result, so a shared member is
// copied once and all its parents refer to the same copy.
std::string clone_regions_tree(struct db_i *dbip, const std::string &x, clone_state *st) {
    auto known = st->names.find(x);
    if (known != st->names.end()) return known->second.empty() ? x : known->second[0];
    struct directory *dp = find(dbip, x);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) {
        // Mapping x to itself records that it stays shared, so the next use is answered from
        // st->names.
        st->names[x] = {x};
        return x;
    }
    struct rt_db_internal in;
    if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) {
        st->names[x] = {x};
        return x;
    }
    // An empty entry marks X as being copied: a cycle back to it keeps its name.
    st->names[x] = {};
    auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
    std::string name;
    if (comb->region_flag) {
        struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
        // Each copied region takes the next id from the database's running counter instead of
        // repeating the source's id. If the handle cannot be opened, the source's id remains.
        if (wdbp) comb->region_id = wdbp->wdb_defaults[0]++;
        name = clone_next_name(dbip, x.c_str(), st->increment, st->second_number,
                               st->subs_search.c_str(), st->subs_replacement.c_str(),
                               st->name_ctx_in_use);
    } else {
        // Members are copied before this combination is named and written, so the tree stored
        // below already refers to the new names. The tree being changed is the one loaded by this
        // call; the source on disk is not altered.
        walk_leaves(comb->tree, [&](union tree *tp) {
            const std::string sub = clone_regions_tree(dbip, tp->tr_l.tl_name, st);
            if (sub != tp->tr_l.tl_name) {
                zu_free(tp->tr_l.tl_name, "tl_name");
                tp->tr_l.tl_name = zu_strdupm(sub.c_str(), "tl_name");
            }
            return true;
        });
        name = clone_next_name(dbip, x.c_str(), 1, st->second_number, st->subs_search.c_str(),
                               st->subs_replacement.c_str(), st->name_ctx_in_use);
    }
    st->names[x] = {name};
    bool added;
    if (!write_object(dbip, name, dp->d_flags, dp->d_minor_type, &in, &added)) {
        // Falls back to the source name, so that parents refer to x and not to a copy that was
        // never written.
        st->names[x] = {x};
        return x;
    }
    st->written += name + " ";
    return name;
}

// Returns the name of the new top combination, or an empty string on failure. Names are cleared
// first because entries from an earlier placement would make the tree walk return those copies
// instead of making new ones.
std::string clone_regions_copy(clone_state *st, struct directory *dp, const mat_t m) {
    struct db_i *dbip = st->gedp->dbip;
    if (!(dp->d_flags & RT_DIR_COMB)) {
        say(st,
            "clone --depth regions: \"%s\" is a primitive; --depth regions requires a "
            "combination as source\n",
            dp->d_namep);
        return "";
    }
    st->names.clear();
    const std::string name = clone_regions_tree(dbip, dp->d_namep, st);
    // Getting the source's own name back means that no copy was made. Going on would push the
    // matrix into the source itself.
    if (name.empty() || name == dp->d_namep) return "";
    struct directory *ndp = find(dbip, name);
    if (!ndp) return "";
    if (!zn_mat_is_identity(m)) clone_push_matrix(dbip, ndp, m);
    return name;
}

namespace {

// A primitives-depth placement: a full tree copy under m, named within the parent's run.
std::string place_primitives(clone_state *st, struct directory *dp, const mat_t m) {
    // A separate state keeps the parent's copy count, object list and linear options out of this
    // single copy. It holds only a pointer to m, which is enough because it does not outlive this
    // call.
    clone_state sub;
    sub.gedp = st->gedp;
    sub.copies = 1;
    sub.increment = st->increment;
    sub.second_number = st->second_number;
    sub.subs_search = st->subs_search;
    sub.subs_replacement = st->subs_replacement;
    sub.placement = m;
    sub.objects = {dp};
    sub.name_ctx_in_use = st->name_ctx_in_use;
    // The parent's names end up describing just this placement, and the names written are appended
    // to its list.
    st->names.clear();
    struct directory *first = clone_deep_copy(&sub);
    for (auto &e : sub.names) st->names[e.first] = std::move(e.second);
    st->written += sub.written;
    return first ? first->d_namep : "";
}

// A top-depth placement: a new combination holding the object under m.
std::string place_top(clone_state *st, struct directory *dp, const mat_t m) {
    struct db_i *dbip = st->gedp->dbip;
    // Primitives and regions step their number by st->increment, plain combinations by 1, which
    // matches the numbering of the other two depths.
    const bool stepped = !(dp->d_flags & RT_DIR_COMB) || (dp->d_flags & RT_DIR_REGION);
    const std::string name = clone_next_name(
        dbip, dp->d_namep, stepped ? st->increment : 1, st->second_number,
        st->subs_search.c_str(), st->subs_replacement.c_str(), st->name_ctx_in_use);
    auto *comb = static_cast<struct rt_comb_internal *>(
        zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(comb);
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_l.tl_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(dp->d_namep, "tl_name");
    // A leaf without a matrix means identity, so none is stored for an unmoved object. Otherwise
    // the tree needs its own heap copy, since m belongs to the caller.
    tp->tr_l.tl_mat = zn_mat_is_identity(m) ? nullptr : zn_mat_dup(m);
    comb->tree = tp;
    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    in.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    in.idb_minor_type = ID_COMBINATION;
    // The function table entry tells the library how to write and free idb_ptr. It must be set
    // before write_object, which frees through it when the entry cannot be added.
    in.idb_functab = &OBJ[ID_COMBINATION];
    in.idb_ptr = comb;
    bool added;
    if (!write_object(dbip, name, RT_DIR_COMB, ID_COMBINATION, &in, &added)) {
        say(st, added ? "clone: write failed for \"%s\"\n" : "clone: cannot add \"%s\" to directory\n",
            name.c_str());
        st->write_failed = true;
        return "";
    }
    return name;
}

}  // namespace

// Makes one copy of dp under m at the chosen depth and returns its name, or an empty string on
// failure. Any depth other than 1 or 2 takes the shallowest form, a new combination that refers to
// dp.
std::string clone_place(clone_state *st, struct directory *dp, const mat_t m) {
    switch (st->depth) {
        case 1:
            return clone_regions_copy(st, dp, m);
        case 2:
            return place_primitives(st, dp, m);
        default:
            return place_top(st, dp, m);
    }
}

void clone_report(clone_state *st, const std::string &name) {
    // Counted even when no callback is set, so the count reflects the copies made either way.
    ++st->progress_count;
    if (!st->progress) return;
    char count[32], total[32];
    snprintf(count, sizeof(count), "%zu", (size_t)st->progress_count);
    snprintf(total, sizeof(total), "%zu", (size_t)st->progress_total);
    // The strings live on this stack frame, so the callback must copy whatever it wants to keep.
    // The count of 4 leaves out the closing null.
    const char *argv[] = {"step", name.c_str(), count, total, nullptr};
    st->progress(4, argv, st->clbk_ctx, st->clbk_data);
}

namespace {

constexpr fastf_t kDeg2Rad = M_PI / 180.0;

// Returns the distances along one direction, scaled by f. A list takes precedence over the count,
// and a count of zero or less gives the start alone, so the result is never empty. With n = 3,
// start 2, step 2 and f = 10 it gives 20, 40 and 60.
std::vector<fastf_t> distance_values(int n, const std::vector<fastf_t> &list, fastf_t start,
                                     fastf_t step, fastf_t f) {
    std::vector<fastf_t> out;
    if (!list.empty()) {
        for (fastf_t v : list) out.push_back(f * v);
    } else if (n <= 0) {
        out.push_back(f * start);
    } else {
        for (int i = 0; i < n; ++i) out.push_back(f * (start + i * step));
    }
    return out;
}

// Returns angles in radians. List entries are in degrees and converted here, while start and step
// are used as they are and so must already be in radians. As with the distances, there is at least
// one value.
std::vector<fastf_t> angle_values(int n, const std::vector<fastf_t> &list, fastf_t start,
                                  fastf_t step) {
    std::vector<fastf_t> out;
    if (!list.empty()) {
        for (fastf_t v : list) out.push_back(v * kDeg2Rad);
    } else if (n < 1) {
        out.push_back(start);
    } else {
        for (int i = 0; i < n; ++i) out.push_back(start + i * step);
    }
    return out;
}

// Places every object of the state under m, collecting and reporting the copies made.
void place_all(clone_state *st, const mat_t m, std::vector<std::string> &out) {
    for (struct directory *dp : st->objects) {
        std::string name = clone_place(st, dp, m);
        // A failed placement is left out and not reported, and the remaining objects are still
        // tried. The progress count can therefore end below the total.
        if (name.empty()) continue;
        out.push_back(name);
        clone_report(st, name);
    }
}

void translation(mat_t m, const vect_t v) {
    MAT_IDN(m);
    MAT_DELTAS_VEC(m, v);
}

}  // namespace

std::vector<std::string> clone_pattern_rect(clone_state *st) {
    const fastf_t f = st->gedp->dbip->dbi_local2base;
    std::vector<fastf_t> v[3];
    vect_t dir[3];
    for (int a = 0; a < 3; ++a) {
        // The step also serves as the start, so the first copy lies one step from the origin
        // rather than on it: a step of 5 and a count of 3 give 5, 10 and 15, before unit scaling.
        v[a] = distance_values(st->rect_count[a], st->rect_list[a], st->rect_step[a],
                               st->rect_step[a], f);
        VMOVE(dir[a], st->rect_dir[a]);
        const fastf_t dd = VDOT(dir[a], dir[a]);
        // Directions are brought to unit length so that the values are true distances: (0, 0, 2)
        // becomes (0, 0, 1). One that is already unit length within rounding is left untouched. A
        // near-zero one becomes exactly zero, which avoids a division by almost nothing and makes
        // that axis add no offset.
        if (fabs(dd - 1.0) >= ldexp(1.0, -23)) {
            const fastf_t len = sqrt(dd);
            if (len < ldexp(1.0, -52))
                VSETALL(dir[a], 0);
            else
                VSCALE(dir[a], dir[a], 1.0 / len);
        }
    }
    // A 2 by 3 by 1 grid with two objects gives a total of 12.
    st->progress_total = v[0].size() * v[1].size() * v[2].size() * st->objects.size();
    std::vector<std::string> out;
    // The first axis varies fastest, then the second, then the third. This order decides which
    // position gets which copy number.
    for (fastf_t z : v[2])
        for (fastf_t y : v[1])
            for (fastf_t x : v[0]) {
                vect_t pos;
                VSCALE(pos, st->origin, f);
                for (int k = 0; k < 3; ++k) pos[k] += x * dir[0][k] + y * dir[1][k] + z * dir[2][k];
                mat_t m;
                translation(m, pos);
                place_all(st, m, out);
            }
    return out;
}

std::vector<std::string> clone_pattern_sph(clone_state *st) {
    const fastf_t f = st->gedp->dbip->dbi_local2base;
    const std::vector<fastf_t> az = angle_values(st->az_count, st->az_list, st->az_start, st->az_step);
    const std::vector<fastf_t> el = angle_values(st->el_count, st->el_list, st->el_start, st->el_step);
    const std::vector<fastf_t> rv =
        distance_values(st->r_count, st->r_list, st->r_start, st->r_step, f);
    // Within 0.001 radians of straight up or down, cos(e) is almost zero and every azimuth lands
    // on practically the same point.
    auto pole = [](fastf_t e) { return fabs(M_PI / 2 - fabs(e)) < 0.001; };
    uint64_t per_r = 0;
    // A pole counts as one position, in step with the break in the loop below. Elevations of 0 and
    // 90 degrees with four azimuths give 4 + 1 = 5 positions per radius.
    for (fastf_t e : el) per_r += pole(e) ? 1 : az.size();
    st->progress_total = per_r * rv.size() * st->objects.size();
    point_t o, p;
    VSCALE(o, st->origin, f);
    VSCALE(p, st->pattern_pivot, f);
    const fastf_t r2d = 180.0 / M_PI;
    std::vector<std::string> out;
    for (fastf_t r : rv)
        for (fastf_t e : el)
            for (fastf_t a : az) {
                mat_t orient;
                if (st->align_az && st->align_el)
                    zn_mat_ae(orient, a * r2d, e * r2d);
                else if (st->align_az)
                    zn_mat_ae(orient, a * r2d, 0);
                else if (st->align_el)
                    zn_mat_ae(orient, 0, e * r2d);
                else
                    MAT_IDN(orient);
                vect_t pos, neg_p;
                VSET(pos, o[0] + r * cos(e) * cos(a), o[1] + r * cos(e) * sin(a), o[2] + r * sin(e));
                VREVERSE(neg_p, p);
                mat_t tpos, tneg, tmp, m;
                translation(tpos, pos);
                translation(tneg, neg_p);
                // Read from right to left: the pattern pivot moves to the origin, the object is
                // turned there, and then it is carried to its grid position. The pivot point thus
                // lands exactly on pos whatever the orientation.
                zn_mat_mul(tmp, orient, tneg);
                zn_mat_mul(m, tpos, tmp);
                place_all(st, m, out);
                // The break comes after the placement, so a pole gets exactly one copy per object,
                // oriented by the first azimuth.
                if (pole(e)) break;
            }
    return out;
}

// Places copies on rings around an axis. An empty result can also mean that every placement
// failed, so dir_failed tells the caller when the direction vectors were the cause.
std::vector<std::string> clone_pattern_cyl(clone_state *st, bool *dir_failed) {
    *dir_failed = false;
    std::vector<std::string> out;
    vect_t h, a0;
    VMOVE(h, st->h_dir);
    VMOVE(a0, st->az_ref);
    const fastf_t hl = MAGNITUDE(h), al = MAGNITUDE(a0);
    // Checked before the divisions below, which would otherwise produce infinities or NaN from a
    // zero vector.
    if (hl < 1e-77 || al < 1e-77) {
        zu_vls_printf(st->gedp->ged_result, "clone --cyl: direction vector magnitude too small\n");
        *dir_failed = true;
        return out;
    }
    VSCALE(h, h, 1.0 / hl);
    VSCALE(a0, a0, 1.0 / al);
    // Both vectors have unit length here, so the dot product is the cosine of the angle between
    // them, and the limit of 0.001 allows about 0.06 degrees off square. Before normalizing, the
    // limit would depend on the lengths.
    if (fabs(VDOT(h, a0)) > 0.001) {
        zu_vls_printf(st->gedp->ged_result,
                      "clone --cyl: height-dir and start-az-dir must be perpendicular\n");
        *dir_failed = true;
        return out;
    }
    vect_t b;
    // b completes a right-handed frame, so angles grow from a0 towards b, counterclockwise seen
    // against h. With h = (0, 0, 1) and a0 = (1, 0, 0), b is (0, 1, 0).
    VCROSS(b, h, a0);
    const fastf_t f = st->gedp->dbip->dbi_local2base;
    const std::vector<fastf_t> az = angle_values(st->az_count, st->az_list, st->az_start, st->az_step);
    const std::vector<fastf_t> rv =
        distance_values(st->r_count, st->r_list, st->r_start, st->r_step, f);
    const std::vector<fastf_t> hv =
        distance_values(st->h_count, st->h_list, st->h_start, st->h_step, f);
    st->progress_total = az.size() * rv.size() * hv.size() * st->objects.size();
    point_t o, p, neg_p;
    VSCALE(o, st->cyl_origin, f);
    VSCALE(p, st->pattern_pivot, f);
    VREVERSE(neg_p, p);
    for (fastf_t r : rv)
        for (fastf_t z : hv)
            for (fastf_t a : az) {
                // The tangential turn keeps its axis through -p (see the README's clone entry).
                mat_t orient, tneg, u, tpos, m;
                if (st->align_tan)
                    zn_mat_arb_rot(orient, neg_p, h, a);
                else
                    MAT_IDN(orient);
                translation(tneg, neg_p);
                zn_mat_mul(u, orient, tneg);
                vect_t pos;
                // In that example frame, r = 5, z = 2 and a quarter turn give an offset of (0, 5,
                // 2) from the origin o.
                for (int k = 0; k < 3; ++k)
                    pos[k] = o[k] + z * h[k] + r * cos(a) * a0[k] + r * sin(a) * b[k];
                translation(tpos, pos);
                zn_mat_mul(m, tpos, u);
                place_all(st, m, out);
            }
    return out;
}
