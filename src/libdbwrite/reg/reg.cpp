// Combinations and regions: member lists, the two tree builders and the combination writers.

#include <string.h>

#include <dbwrite/wdb.h>
#include <tracer/comb.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/shader.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

namespace {

// A database leaf for a member: its name and, unless it is exactly the identity, its matrix.
union tree *member_leaf(const struct wmember *wm) {
    // The name and the matrix are duplicated, so the leaf does not depend on the member, which
    // mk_comb frees right after the tree is built.
    auto *leaf = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    leaf->tr_l.magic = RT_TREE_MAGIC;
    leaf->tr_l.tl_op = OP_DB_LEAF;
    leaf->tr_l.tl_name = zu_strdupm(wm->wm_name, "tl_name");
    // A null matrix stands for the identity in a leaf.
    leaf->tr_l.tl_mat = zn_mat_is_identity(wm->wm_mat) ? nullptr : zn_mat_dup(wm->wm_mat);
    return leaf;
}

// The children are linked in and not copied, so they belong to the new node from here on.
union tree *operator_node(int op, union tree *left, union tree *right) {
    auto *node = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    node->tr_b.magic = RT_TREE_MAGIC;
    node->tr_b.tb_op = op;
    node->tr_b.tb_left = left;
    node->tr_b.tb_right = right;
    return node;
}

// Region kinds: 0 combination; 1 and 'R' region; 'P' and 'V' FASTGEN plate and volume regions.
void set_region_kind(struct rt_comb_internal *comb, const char *combname, int region_kind) {
    // Called for new combinations alone, so flags that a case does not set are still at their
    // initial values.
    switch (region_kind) {
        case 0:
            comb->region_flag = 0;
            break;
        case 1:
        case 'R':
            comb->region_flag = 1;
            break;
        case 'P':
            comb->region_flag = 1;
            comb->is_fastgen = 1;
            break;
        case 'V':
            comb->region_flag = 1;
            comb->is_fastgen = 2;
            break;
        default:
            zu_log("mk_comb(%s) unknown region_kind=%d (%c), assuming normal non-FASTGEN\n",
                   combname, region_kind, region_kind);
            // A kind of 7, for example, is logged and then treated like 1: region_flag is set and
            // is_fastgen is left alone.
            comb->region_flag = 1;
            break;
    }
}

// Joins name and arguments with one space: "plastic" and "sh=10" give "plastic sh=10". Without
// arguments the name is stored alone and no conversion takes place.
void set_shader(struct rt_comb_internal *comb, const char *shadername, const char *shaderargs) {
    if (shadername) zu_vls_strcat(&comb->shader, shadername);
    if (!shaderargs) return;
    zu_vls_putc(&comb->shader, ' ');
    zu_vls_strcat(&comb->shader, shaderargs);
    // key=value arguments are stored in the list form; braced ones are already a list.
    if (strchr(shaderargs, '=') && !strchr(shaderargs, '{')) {
        struct zu_vls whole;
        zu_vls_init(&whole);
        // The text is moved out, which leaves comb->shader empty. The conversion can then read
        // from whole while it writes its result into comb->shader.
        zu_vls_vlscatzap(&whole, &comb->shader);
        // A non-zero result means failure. It is logged and the combination is still written.
        if (rt_shader_to_list(zu_vls_cstr(&whole), &comb->shader))
            zu_log("Unable to convert shader string '%s %s'\n", shadername ? shadername : "",
                   shaderargs);
        zu_vls_free(&whole);
    }
}

}  // namespace

extern "C" {

// Returns null for a missing list, an empty name or an unknown operator, all before anything is
// allocated, so the list is unchanged on failure. The name and matrix are copied, and the new
// member belongs to the list until mk_freemembers releases it.
struct wmember *mk_addmember(const char *name, struct zu_list *headp, const mat_t mat, int op) {
    if (!headp) return nullptr;
    if (!name || !name[0]) {
        zu_log("mk_addmember() cannot make a member with an empty name\n");
        return nullptr;
    }
    if (op != WMOP_UNION && op != WMOP_SUBTRACT && op != WMOP_INTERSECT) {
        zu_log("mk_addmember() op=x%x is bad\n", op);
        return nullptr;
    }
    auto *wm = static_cast<struct wmember *>(zu_calloc(1, sizeof(struct wmember), "wmember"));
    wm->l.magic = WMEMBER_MAGIC;
    wm->wm_name = zu_strdupm(name, "wm_name");
    wm->wm_op = op;
    if (mat) {
        MAT_COPY(wm->wm_mat, mat);
    } else {
        MAT_IDN(wm->wm_mat);
    }
    zu_list_insert(headp, &wm->l);
    return wm;
}

void mk_freemembers(struct zu_list *headp) {
    while (!ZU_LIST_IS_EMPTY(headp)) {
        // The link is cast straight to the member, which works because l is the first field of
        // wmember.
        auto *wm = reinterpret_cast<struct wmember *>(headp->forw);
        WDB_CK_WMEMBER(wm);
        // The member is unlinked before it is freed, so the next pass reads a valid forw from the
        // head. The head itself is not freed and ends up as an empty list.
        zu_list_dequeue(&wm->l);
        zu_free(wm->wm_name, "wm_name");
        zu_free(wm, "wmember");
    }
}

// Builds strictly from left to right with no operator precedence. Members A, subtract B, union C,
// subtract D give ((A - B) u C) - D. A tree already in the combination becomes the left side of
// the first new operator.
void mk_tree_pure(struct rt_comb_internal *comb, struct zu_list *member_hd) {
    struct wmember *wm;
    ZU_LIST_FOR(wm, wmember, member_hd) {
        WDB_CK_WMEMBER(wm);
        int op;
        switch (wm->wm_op) {
            case WMOP_UNION:
                op = OP_UNION;
                break;
            case WMOP_INTERSECT:
                op = OP_INTERSECT;
                break;
            case WMOP_SUBTRACT:
                op = OP_SUBTRACT;
                break;
            default:
                // zu_bomb does not return, so op is set whenever the code below uses it.
                zu_bomb("mk_tree_pure() bad wm_op");
        }
        union tree *leaf = member_leaf(wm);
        // With no tree yet, the first leaf becomes the tree and its own operator is dropped, so a
        // list that starts with a subtraction behaves as if it started with a union.
        comb->tree = comb->tree ? operator_node(op, comb->tree, leaf) : leaf;
    }
}

// Here unions bind weakest: A, subtract B, union C, subtract D give (A - B) u (C - D). The
// existing tree is flattened to an array of leaves with operators, the members are appended and
// the tree is rebuilt. Returns -1 if the existing tree cannot be brought into that form.
int mk_tree_duvo(struct rt_comb_internal *comb, struct zu_list *member_hd) {
    const int new_nodes = zu_list_len(member_hd);
    // An empty list leaves the existing tree as it is and counts as success.
    if (new_nodes <= 0) return 0;

    // The stored tree must be a union of intersection and subtraction chains to be flattened.
    if (comb->tree && db_ck_v4duvo_tree(comb->tree) < 0) {
        // Rearranges the tree in place to bring the unions to the top, then the form is checked
        // again, as this may not succeed. On the -1 below no member has been added.
        db_non_union_push(comb->tree);
        if (db_ck_v4duvo_tree(comb->tree) < 0) {
            zu_log("mk_tree_duvo() Cannot flatten tree for editing\n");
            return -1;
        }
    }

    // Counted before flattening, as the array must have room for the old leaves as well as the new
    // members.
    size_t node_count = db_tree_nleaves(comb->tree);
    auto *entries = static_cast<struct rt_tree_array *>(
        zu_calloc(node_count + (size_t)new_nodes, sizeof(struct rt_tree_array), "rt_tree_array"));
    size_t actual_count = 0;
    if (comb->tree) {
        // The call returns the position just past the last entry written, so the difference is the
        // number of leaves: 3 for a tree of three.
        actual_count = (size_t)(db_flatten_tree(entries, comb->tree, OP_UNION, 1) - entries);
        // The flattened tree now lives on in the entries, so the old root must not be used again.
        comb->tree = nullptr;
    }
    ZU_ASSERT(actual_count == node_count);

    struct wmember *wm;
    ZU_LIST_FOR(wm, wmember, member_hd) {
        WDB_CK_WMEMBER(wm);
        int op;
        switch (wm->wm_op) {
            case WMOP_INTERSECT:
                op = OP_INTERSECT;
                break;
            case WMOP_UNION:
                op = OP_UNION;
                break;
            case WMOP_SUBTRACT:
                op = OP_SUBTRACT;
                break;
            default:
                // An unknown operator is logged and taken as a union here, where mk_tree_pure ends
                // the program.
                zu_log("mk_tree_duvo() unrecognized relation %c (assuming UNION)\n", wm->wm_op);
                op = OP_UNION;
                break;
        }
        entries[node_count].op = op;
        entries[node_count].node = member_leaf(wm);
        node_count++;
    }
    // With three old leaves and two members, node_count has gone from 3 to 5.
    ZU_ASSERT(node_count == actual_count + (size_t)new_nodes);

    comb->tree = db_mkduvo_tree(entries, node_count);
    // This frees the array alone, since the leaves it pointed to are now part of the rebuilt tree.
    zu_free(entries, "rt_tree_array");
    return 0;
}

// With append_ok and an existing combination, the members are added to its tree and its stored
// attributes stay: region_kind, the shader, rgb, the ids and inherit are ignored. Otherwise a new
// combination is built from all arguments. The member list is emptied in either case, so the
// caller cannot use it twice.
int mk_comb(struct rt_wdb *wdbp, const char *combname, struct zu_list *headp, int region_kind,
            const char *shadername, const char *shaderargs, const unsigned char *rgb, int id,
            int air, int material, int los, int inherit, int append_ok, int duvo_precedence) {
    RT_CK_WDB(wdbp);

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    struct rt_comb_internal *comb = nullptr;
    bool fresh = true;
    // The import is tried only if append_ok is set, and its failure is no error: a name that is
    // not there yet leads to a new combination.
    if (append_ok && wdb_import(wdbp, &intern, combname, nullptr) >= 0) {
        comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        RT_CK_COMB(comb);
        fresh = false;
    } else {
        // Set up again because the failed import has been given this structure to fill.
        RT_DB_INTERNAL_INIT(&intern);
        comb = static_cast<struct rt_comb_internal *>(
            zu_calloc(1, sizeof(struct rt_comb_internal), "rt_comb_internal"));
        rt_comb_internal_init(comb);
        intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
        intern.idb_minor_type = ID_COMBINATION;
        intern.idb_functab = &OBJ[ID_COMBINATION];
        intern.idb_ptr = comb;
    }

    // A null list is allowed and leaves the tree as it is.
    if (headp) {
        if (duvo_precedence) {
            (void)mk_tree_duvo(comb, headp);
        } else {
            mk_tree_pure(comb, headp);
        }
        // Possible because the leaves hold copies of the names and matrices. The caller's head
        // remains as an empty list.
        mk_freemembers(headp);
    }

    if (fresh) {
        set_region_kind(comb, combname, region_kind);
        set_shader(comb, shadername, shaderargs);
        if (rgb) {
            comb->rgb_set = 1;
            memcpy(comb->rgb, rgb, 3);
        }
        comb->region_id = id;
        comb->aircode = air;
        comb->DUVOmater = material;
        comb->los = los;
        // Keeps the low byte, so 1 stays 1 but 256 would be stored as 0.
        comb->inherit = (char)(inherit & 0xff);
    }
    return wdb_put_internal(wdbp, combname, &intern, mk_conv2mm);
}

// Returns -2 when the member name is null or empty. The list head can live on the stack because
// mk_comb frees the member and leaves the list empty. With append_ok at 0, a new combination is
// built even if the name exists.
int mk_comb1(struct rt_wdb *wdbp, const char *combname, const char *membname, int region_flag) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    if (!mk_addmember(membname, &head, nullptr, WMOP_UNION)) return -2;
    return mk_comb(wdbp, combname, &head, region_flag, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0,
                   0);
}

// Like mk_comb1, but fixed to region kind 1 and with a shader and colour. The region id, air code,
// material and los are all 0, so a caller who needs others must use mk_comb.
int mk_region1(struct rt_wdb *wdbp, const char *combname, const char *membname,
               const char *shadername, const char *shaderargs, const unsigned char *rgb) {
    struct zu_list head;
    ZU_LIST_INIT(&head);
    if (!mk_addmember(membname, &head, nullptr, WMOP_UNION)) return -2;
    return mk_comb(wdbp, combname, &head, 1, shadername, shaderargs, rgb, 0, 0, 0, 0, 0, 0, 0);
}

}  // extern "C"
