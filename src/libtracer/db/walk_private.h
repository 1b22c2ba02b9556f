#pragma once
// Private helpers shared by the path, walk-state, following and walking code.

#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/tree.h>
#include <tracer/walk.h>

#include <string>
#include <unordered_map>

// How many database leaves of each name were passed while one combination's tree is searched.
struct db_name_counts {
    std::unordered_map<std::string, int> counts;
    int bump(const char *name) { return ++counts[name ? name : ""]; }
    int get(const char *name) const {
        auto it = counts.find(name ? name : "");
        return it == counts.end() ? 0 : it->second;
    }
    void clear() { counts.clear(); }
};

// The database's instance-specifier switch.
inline int db_use_instance_ids(const struct db_i *dbip) {
    return (dbip && dbip->i) ? dbip->i->dbi_use_comb_instance_ids : 0;
}

// Searches a combination tree for the leaf `name` with instance `want`; 1 when taken. `op_out`
// receives the operator under the switch; `mat_out` (preset by the caller) the leaf's matrix.
int _db_comb_instance(const union tree *tp, const char *name, int want, int *counter, int *op_out,
                      matp_t mat_out, int use_ids);

// 1 when `child` with instance `want` is a member of the combination `parent`; its operator goes
// to op_out (when the switch is on) and its matrix to mat_out.
int db_comb_has_child(const struct db_i *dbip, const struct directory *parent, const char *child,
                      int want, int *op_out, matp_t mat_out);

// Applies the member arc of `leaf`, recording its instance number from `counts`; 0 or -1.
int _db_apply_member_counted(struct db_tree_state *tsp, struct db_full_path *pathp,
                             const union tree *leaf, struct db_name_counts *counts);

// Finds the member `name` with instance `instance` and applies it; 1, 0 or -1.
int _db_follow_member(struct db_tree_state *tsp, struct db_full_path *pathp, const char *name,
                      int sofar, const union tree *tp, int instance, struct db_name_counts *counts);

// The root animation list of a database.
struct animate **db_root_anims_head(struct db_i *dbip);
