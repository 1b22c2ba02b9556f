// Adding members to a combination, creating the combination (or region) when it is missing.

#include <geocmd/obj_util.h>

#include <string.h>

#include <geocmd/defines.h>
#include "ged_combtext_private.h"
#include "ged_private.h"
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

// Adds members to combinations by taking a boolean tree apart into a flat list, appending new
// leaves and building a tree from the list again. A missing combination is first entered in the
// directory with default settings, while an existing one is loaded and checked, and both then
// share the same path to the write. The flattening here hands the old leaves over to the list, so
// the caller must drop its tree pointer afterwards. node_count must be the leaf count of the tree,
// 0 for a null tree, because the caller sized the list from it.
struct rt_tree_array *_ged_flatten_tree_list(struct rt_tree_array *list, union tree *tp,
                                             size_t node_count) {
    if (!tp) {
        ZU_ASSERT(node_count == 0);
        return list;
    }
    struct rt_tree_array *end = db_flatten_tree(list, tp, OP_UNION, 1);
    const size_t actual_count = (size_t)(end - list);
    ZU_ASSERT(actual_count == node_count);
    return end;
}

namespace {

// Zero stands for an unknown relation, which the caller reports and then treats as a union.
int relation_op(int relation) {
    switch (relation) {
        case '+':
            return OP_INTERSECT;
        case '-':
            return OP_SUBTRACT;
        case 'u':
            return OP_UNION;
        default:
            return 0;
    }
}

}  // namespace

// Name and matrix are both duplicated, so one matrix can serve many members and every leaf still
// owns what it points to. A null matrix stays null in the leaf, and the zeroed allocation leaves
// the remaining fields cleared.
union tree *_ged_member_leaf(const char *name, const fastf_t *matrix) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_l.tl_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(name, "tl_name");
    tp->tr_l.tl_mat = matrix ? zn_mat_dup(matrix) : nullptr;
    return tp;
}

extern "C" {

// Appends argc members, all with the same relation and matrix, and writes the combination once at
// the end. For an existing combination ident and air are ignored; they only fill in a newly made
// region. Progress and errors go to ged_result, which is not emptied here, so earlier text stays
// in front.
int _ged_combadd2(struct ged *gedp, const char *combname, int argc, const char *argv[],
                  int region_flag, int relation, int ident, int air, matp_t matrix,
                  int validate) {
    if (argc < 1) return GED_ERROR;
    struct db_i *dbip = gedp->dbip;

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    struct rt_comb_internal *comb = nullptr;

    struct directory *dp = db_lookup(dbip, combname, 0);
    if (dp) {
        // The name may belong to some other kind of object, whose internal form must not be cast
        // to a combination below.
        if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result, "%s exists, but is not a combination\n", combname);
            return GED_ERROR;
        }
        if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read failure.");
            return GED_ERROR;
        }
        comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        RT_CK_COMB(comb);
        // Only this direction is refused: a plain combination is not turned into a region, but
        // members can be added to an existing region with region_flag 0.
        if (region_flag && !comb->region_flag) {
            zu_vls_printf(gedp->ged_result, "%s: not a region\n", combname);
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
    } else {
        int flags = RT_DIR_COMB;
        if (region_flag) flags |= RT_DIR_REGION;
        unsigned char minor = ID_COMBINATION;
        // The entry gets a placeholder address here, since nothing is stored until
        // rt_db_put_internal runs at the end.
        dp = db_diradd(dbip, combname, RT_DIR_PHONY_ADDR, 0, flags, &minor);
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", combname);
            return GED_ERROR;
        }

        comb = static_cast<struct rt_comb_internal *>(
            zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
        rt_comb_internal_init(comb);
        // Fills in by hand what rt_db_get_internal would have set, so that the code below need not
        // know whether the combination is new.
        intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
        intern.idb_minor_type = ID_COMBINATION;
        intern.idb_functab = &OBJ[ID_COMBINATION];
        intern.idb_ptr = comb;

        if (region_flag) {
            const struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
            // The defaults come from the database's own settings when it can be opened for
            // writing, otherwise material 1 and los 100 are used.
            const int material = wdbp ? wdbp->wdb_defaults[2] : 1;
            const int los = wdbp ? wdbp->wdb_defaults[3] : 100;
            comb->region_flag = 1;
            comb->region_id = ident;
            comb->aircode = air;
            comb->DUVOmater = material;
            comb->los = los;
            zu_vls_printf(gedp->ged_result, "Creating region with attrs: region_id=%d, ", ident);
            if (air) zu_vls_printf(gedp->ged_result, "air=%d, ", air);
            zu_vls_printf(gedp->ged_result, "los=%d, material_id=%d\n", los, material);
        } else {
            comb->region_flag = 0;
        }
    }

    // Members are added to a left-heavy union of terms
    if (comb->tree && db_ck_v4duvo_tree(comb->tree) < 0) {
        // The push rearranges the tree in place, and the second check tells whether that was
        // enough. If not, the loaded copy is freed and the stored combination stays as it was.
        db_non_union_push(comb->tree);
        if (db_ck_v4duvo_tree(comb->tree) < 0) {
            zu_vls_printf(gedp->ged_result, "Cannot flatten tree for editing\n");
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
    }

    const size_t node_count = db_tree_nleaves(comb->tree);
    // Room for the old leaves plus every requested member. With 3 old leaves and argc 2 there are
    // 5 slots and curr_count starts at 3; if one member is skipped it ends at 4, and only those 4
    // go into the new tree.
    auto *tree_list = static_cast<struct rt_tree_array *>(zu_calloc(
        node_count + (size_t)argc, sizeof(struct rt_tree_array), "tree list"));
    struct rt_tree_array *end = _ged_flatten_tree_list(tree_list, comb->tree, node_count);
    // The leaves now belong to the list, so the old pointer must not be followed or freed again.
    comb->tree = nullptr;
    size_t curr_count = (size_t)(end - tree_list);

    for (int i = 0; i < argc; ++i) {
        // An unknown member is skipped with a message and the others are still added, so GED_OK
        // does not mean that all argc members went in.
        if (validate && !db_lookup(dbip, argv[i], 1)) {
            zu_vls_printf(gedp->ged_result, "skip member %s\n", argv[i]);
            continue;
        }
        int op = relation_op(relation);
        if (!op) {
            zu_vls_printf(gedp->ged_result, "unrecognized relation (assume UNION)\n");
            op = OP_UNION;
        }
        tree_list[curr_count].op = op;
        tree_list[curr_count].node = _ged_member_leaf(argv[i], matrix);
        ++curr_count;
    }

    comb->tree = db_mkduvo_tree(tree_list, curr_count);
    // The exits above free intern themselves, but neither path after this call does. Only the list
    // array is freed, because its nodes now hang in comb->tree.
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        zu_free(tree_list, "tree list");
        return GED_ERROR;
    }
    zu_free(tree_list, "tree list");
    db_update_nref(dbip);
    return GED_OK;
}

// Adds a single existing object without a matrix and returns the combination's directory entry, or
// null on failure with the reason left in ged_result.
struct directory *_ged_combadd(struct ged *gedp, struct directory *objp, const char *combname,
                               int region_flag, int relation, int ident, int air) {
    if (!gedp || !objp) return nullptr;
    const char *av[2] = {objp->d_namep, nullptr};
    if (_ged_combadd2(gedp, combname, 1, av, region_flag, relation, ident, air, nullptr, 1) ==
        GED_ERROR)
        return nullptr;
    db_update_nref(gedp->dbip);
    return db_lookup(gedp->dbip, combname, 0);
}

}  // extern "C"
