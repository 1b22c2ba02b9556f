// The flattened member list shared by the listing, tree and table commands.

#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/v4.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include <algorithm>
#include <vector>

#include "ged_inspect_private.h"

// Flattens a combination's boolean tree into an array of members, and walks the hierarchy below an
// object without looping on cyclic references. A consuming flatten moves the leaves into the list,
// and the destructor frees them only in that case. The guarded walk starts at one object and
// recurses through visit and member, which share the path of open combinations.
int GedMemberList::flatten(struct rt_comb_internal *comb, bool consume) {
    members_.clear();
    if (!comb || !comb->tree) return 0;
    if (db_ck_v4duvo_tree(comb->tree) < 0) {
        // Rewrites the caller's tree in place, even when consume is false.
        db_non_union_push(comb->tree);
        if (db_ck_v4duvo_tree(comb->tree) < 0) return -1;
    }
    const size_t node_count = db_tree_nleaves(comb->tree);
    if (node_count == 0) return 0;
    members_.resize(node_count);
    struct rt_tree_array *end = db_flatten_tree(members_.data(), comb->tree, OP_UNION, consume);
    const size_t actual_count = static_cast<size_t>(end - members_.data());
    ZU_ASSERT(actual_count == node_count);
    if (consume) {
        // The leaves now belong to members_; a pointer left here would let them be freed twice.
        comb->tree = nullptr;
        owned_ = true;
    }
    return 0;
}

GedMemberList::~GedMemberList() {
    if (!owned_) return;
    for (struct rt_tree_array &m : members_)
        if (m.node) db_free_tree(m.node);
}

namespace {

struct GuardedWalk {
    struct db_i *dbip;
    const std::function<void(struct directory *)> &comb_func;
    const std::function<void(struct directory *)> &leaf_func;
    std::vector<const struct directory *> path;

    void visit(struct directory *dp) {
        if (dp->d_flags & RT_DIR_COMB) {
            struct rt_db_internal in;
            if (rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return;
            auto *comb = static_cast<struct rt_comb_internal *>(in.idb_ptr);
            if (in.idb_minor_type == ID_COMBINATION && comb && comb->tree) {
                path.push_back(dp);
                db_tree_funcleaf(dbip, comb, comb->tree, member, this, nullptr, nullptr, nullptr);
                path.pop_back();
            }
            rt_db_free_internal(&in);
            // Runs after the members and after the record is released; an unreadable combination
            // gets no callback.
            comb_func(dp);
            return;
        }
        if ((dp->d_flags & RT_DIR_SOLID) || (dp->d_major_type & 0x18)) leaf_func(dp);
    }

    static void member(struct db_i *dbip, struct rt_comb_internal *, union tree *leaf, void *data,
                       void *, void *, void *) {
        auto *w = static_cast<GuardedWalk *>(data);
        struct directory *mdp = db_lookup(dbip, leaf->tr_l.tl_name, 1);
        if (!mdp) return;
        // Only ancestors are compared: in a/b/a the second a is skipped, while an object used by
        // two branches is visited twice.
        if (std::find(w->path.begin(), w->path.end(), mdp) != w->path.end()) return;
        w->visit(mdp);
    }
};

}  // namespace

void _ged_guarded_treewalk(struct db_i *dbip, struct directory *dp,
                           const std::function<void(struct directory *)> &comb_func,
                           const std::function<void(struct directory *)> &leaf_func) {
    if (!dbip || !dp) return;
    GuardedWalk w{dbip, comb_func, leaf_func, {}};
    w.visit(dp);
}
