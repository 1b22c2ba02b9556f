// The flattened member list shared by the listing, tree and table commands.

#include <tracer/v4.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include "ged_inspect_private.h"

int GedMemberList::flatten(struct rt_comb_internal *comb, bool consume) {
    members_.clear();
    if (!comb || !comb->tree) return 0;
    if (db_ck_v4duvo_tree(comb->tree) < 0) {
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
