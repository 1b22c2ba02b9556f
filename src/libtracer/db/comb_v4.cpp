// Combinations in the v4 format: a combination record followed by one member record per leaf,
// the member list read with intersection and subtraction binding tighter than union.

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/shader.h>
#include <tracer/tree.h>
#include <tracer/v4.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

#include "tree_walk_private.h"

namespace {

// Tree-walk trace bit of rt_debug.
constexpr unsigned int kDebugTreewalk = 0x00200000u;

const char kArrayLabel[] = "rt_tree_array";

// The value is taken as unsigned before shifting, so that a negative number does not drag its sign
// into the low byte: 0x1234 becomes 0x3412, and 0xff00 becomes 0x00ff.
int16_t swap16(int16_t v) {
    uint16_t u = (uint16_t)v;
    return (int16_t)(uint16_t)((u >> 8) | (u << 8));
}

// The first three letters are those the member records use for their relation; '?' stands for an
// operator with no member relation.
char op_letter(int op) {
    return op == OP_UNION ? 'u' : op == OP_INTERSECT ? '+' : op == OP_SUBTRACT ? '-' : '?';
}

// The node comes zeroed, so its operands, name and matrix are null until the caller fills them in.
union tree *new_node(int op) {
    union tree *tp = (union tree *)zu_calloc(1, sizeof(union tree), "union tree");
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// True when every node is a union, intersection, subtraction or database leaf: the only kinds a
// member list can hold.
bool only_member_kinds(const union tree *root) {
    // A null operand, and so an empty tree, counts as acceptable: a combination without members is
    // exported as a header record alone. The walk's answer is fixed by the first node of another
    // kind.
    bool only = true;
    tree_walk::preorder(root, [&only](const union tree *tp, auto &push) {
        if (!tp) return true;
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                return true;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
                tree_walk::push_both(tp, push);
                return true;
            default:
                only = false;
                return false;
        }
    });
    return only;
}

// True when every intersection and subtraction has a leaf as its right operand. A member joins
// what came before it, so a right operand that is itself a subtree, as in A - (B - C), has no
// member-list form: flattened, it would be written as (A - B) - C.
bool right_operands_are_leaves(const union tree *root) {
    // Only the left side is followed below an intersection or subtraction, its right side having
    // just been found to be a leaf. A union may have a subtree on its right: A u (B - C) flattens
    // to u A, u B, - C, which reads back as the same tree.
    bool leaves = true;
    tree_walk::preorder(root, [&leaves](const union tree *tp, auto &push) {
        if (!tp) return true;
        switch (tp->tr_op) {
            case OP_UNION:
                tree_walk::push_both(tp, push);
                return true;
            case OP_INTERSECT:
            case OP_SUBTRACT:
                if (!tp->tr_b.tb_right || tp->tr_b.tb_right->tr_op != OP_DB_LEAF) {
                    leaves = false;
                    return false;
                }
                push(tp->tr_b.tb_left);
                return true;
            default:
                return true;
        }
    });
    return leaves;
}

// Frees the nodes still held by a member array and the array itself.
void free_member_array(struct rt_tree_array *arr, size_t n) {
    // A slot whose node was moved into a tree holds null by then, so this frees only the nodes
    // that no tree has taken over.
    for (size_t i = 0; i < n; i++) db_free_tree(arr[i].node);
    zu_free(arr, kArrayLabel);
}

// A bounded field of a record as a C string.
std::string field_text(const char *p, size_t n) {
    // A name that fills its whole field has no terminator, so the length is bounded by the field's
    // size and not looked for beyond it.
    size_t len = strnlen(p, n);
    return std::string(p, len);
}

// Splits the key=value form of a shader into the record's name and parameter fields; 0, or -1
// after a message when it does not fit.
int shader_fields(const char *shader, char name[32], char parm[60]) {
    // Both fields are cleared in full first. The copies at the end write no terminator of their
    // own and rely on these zeros, and an empty shader returns with both fields blank.
    memset(name, 0, 32);
    memset(parm, 0, 60);
    if (!shader || !shader[0]) return 0;
    struct zu_vls kv = ZU_VLS_EMPTY;
    if (rt_shader_to_key_eq(shader, &kv) != 0) {
        zu_log(
            "rt_comb_export4: Cannot convert following shader string to keyword=value format:\n");
        zu_log("\t%s\n", shader);
        zu_vls_free(&kv);
        return -1;
    }
    std::string text = zu_vls_cstr(&kv);
    zu_vls_free(&kv);
    // The first blank parts the name from the parameters: "abc x=1 y=2" gives the name "abc" and
    // the parameters "x=1 y=2". Without a blank the whole text is the name.
    size_t blank = text.find(' ');
    std::string sname, sparm;
    if (blank == std::string::npos) {
        sname = text;
    } else {
        sname = text.substr(0, blank);
        sparm = text.substr(blank + 1);
        if (blank == 0 && !text.empty())
            zu_log("WARNING: leading spaces on shader '%s' implies NULL shader\n", text.c_str());
    }
    // The limits keep one byte for the terminator: a name of 31 characters fits and one of 32 is
    // refused, as are parameters of 60 or more. Nothing is cut short to fit.
    if (sname.size() >= 32) {
        zu_log("ERROR:  Shader name '%s' exceeds v4 database field, aborting.\n", sname.c_str());
        return -1;
    }
    if (sparm.size() >= 60) {
        zu_log(
            "ERROR:  Shader parameters '%s' exceed database field, aborting.\nUse \"viruredov\" "
            "to enable unlimited length strings.\n",
            sparm.c_str());
        return -1;
    }
    memcpy(name, sname.data(), sname.size());
    memcpy(parm, sparm.data(), sparm.size());
    return 0;
}

}  // namespace

extern "C" {

// Joins the filled slots from left to right with no operator binding tighter than another: u A, -
// B, + C gives (A - B) + C. Empty slots are skipped. Each node moves from the array into the tree
// and its slot is set to null, so the caller can still free the array without freeing a node
// twice.
union tree *db_mkbool_tree(struct rt_tree_array *rt_tree_array, size_t howfar) {
    struct rt_tree_array *first = NULL;
    size_t inuse = 0;
    for (size_t i = 0; i < howfar; i++) {
        if (!rt_tree_array[i].node) continue;
        if (!first) first = &rt_tree_array[i];
        inuse++;
    }
    if (inuse == 0) return NULL;
    union tree *xtp = first->node;
    first->node = NULL;
    // A lone member is returned as it is, whatever its operator, since there is nothing to its
    // left to apply that operator to.
    if (inuse == 1) return xtp;
    // The first member has no left operand either, so its operator is replaced by a union, in the
    // caller's array too.
    if (first->op != OP_UNION) {
        if (rt_debug & kDebugTreewalk)
            zu_log("db_mkbool_tree() WARNING: non-union (%c) first operation ignored\n",
                   op_letter(first->op));
        first->op = OP_UNION;
    }
    for (struct rt_tree_array *tlp = first + 1; tlp < rt_tree_array + howfar; tlp++) {
        if (!tlp->node) continue;
        union tree *tp = new_node(tlp->op);
        tp->tr_b.tb_left = xtp;
        tp->tr_b.tb_right = tlp->node;
        tlp->node = NULL;
        xtp = tp;
    }
    return xtp;
}

// Gives intersection and subtraction their tighter binding in two passes. Each run that starts at
// a union is first reduced to one term, then the terms are joined. With u A, - B, u C, + D, slots
// 0 and 1 become A - B, slots 2 and 3 become C + D, and the result is (A - B) u (C + D).
union tree *db_mkduvo_tree(struct rt_tree_array *rt_tree_array, size_t subtreecount) {
    ZU_ASSERT(subtreecount < LONG_MAX);
    if (subtreecount == 0) return NULL;
    size_t start = 0;
    // The index runs one past the last slot so that the final run is closed as well; the bound is
    // tested first, so that slot is not read.
    for (size_t i = 1; i <= subtreecount; i++) {
        if (i < subtreecount && rt_tree_array[i].op != OP_UNION) continue;
        union tree *term = db_mkbool_tree(&rt_tree_array[start], i - start);
        if (rt_debug & kDebugTreewalk) {
            zu_log("db_mkduvo_tree() intermediate term:\n");
            rt_pr_tree(term, 1);
        }
        // The term goes back into the first slot of its run as a union member. The run's other
        // slots were emptied by db_mkbool_tree, which skips them when it joins the terms below.
        rt_tree_array[start].node = term;
        rt_tree_array[start].op = OP_UNION;
        start = i;
    }
    union tree *xtp = db_mkbool_tree(rt_tree_array, subtreecount);
    if (rt_debug & kDebugTreewalk) {
        zu_log("db_mkduvo_tree() returns:\n");
        rt_pr_tree(xtp, 1);
    }
    return xtp;
}

// Looks for a union anywhere under root when no_unions is set and returns -1 on finding one. It
// does not test the shape of right operands; right_operands_are_leaves does that. A node outside
// the listed kinds ends in zu_bomb, so a caller that may hold complements has to rule them out
// first.
int db_ck_left_heavy_tree(const union tree *root, int no_unions) {
    int result = 0;
    tree_walk::preorder(root, [&](const union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                return true;
            case OP_UNION:
                if (no_unions) {
                    result = -1;
                    return false;
                }
                [[fallthrough]];
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                // The right operand is checked before the left one.
                push(tp->tr_b.tb_left);
                push(tp->tr_b.tb_right);
                return true;
            default:
                zu_log("db_ck_left_heavy_tree: bad op %d\n", tp->tr_op);
                zu_bomb("db_ck_left_heavy_tree\n");
        }
    });
    return result;
}

// Accepts a tree whose unions all lie above its other operators: (A - B) u (C + D) gives 0, while
// (A u B) - C gives -1. The walk goes down through unions and hands each other operator's subtree
// to db_ck_left_heavy_tree, which must find no union in it. An empty tree is accepted.
int db_ck_v4duvo_tree(const union tree *root) {
    if (!root) return 0;
    int result = 0;
    tree_walk::preorder(root, [&result](const union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_UNION:
                tree_walk::push_both(tp, push);
                return true;
            case OP_DB_LEAF:
                return true;
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                if (db_ck_left_heavy_tree(tp, 1) < 0) {
                    result = -1;
                    return false;
                }
                return true;
            default:
                zu_log("db_ck_v4duvo_tree: bad op %d\n", tp->tr_op);
                zu_bomb("db_ck_v4duvo_tree\n");
        }
    });
    return result;
}

// Reads the header record, turns each member record into a leaf with its operator, lets
// db_mkduvo_tree build the tree from them, then fills in the region, colour and shader data.
// Returns 0, or -1 after a message.
int rt_comb_import4(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);

    // Stored bytes are untrusted: a buffer without a whole combination record is refused.
    if (!ep->ext_buf || ep->ext_nbytes < V4_RECORD_SIZE) {
        zu_log("rt_comb_import4: buffer of %zu bytes is too short for a combination record\n",
               ep->ext_buf ? ep->ext_nbytes : (size_t)0);
        return -1;
    }
    // Records are copied into a local union before their fields are read, so the buffer needs no
    // particular alignment.
    union v4_record head;
    memcpy(&head, ep->ext_buf, sizeof(head));
    if (head.u_id != ID_COMB) {
        zu_log("rt_comb_import4: Attempt to import a non-combination\n");
        return -1;
    }
    // A negative database version selects byte swapping, for the matrices of the members and for
    // the header's 16-bit numbers alike. Without a database the bytes are taken in the machine's
    // own order.
    const bool flip = dbip && dbip->i->dbi_version < 0;
    const std::string comb_name = field_text(head.c.c_name, V4_NAMESIZ);

    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_COMBINATION;
    ip->idb_functab = &OBJ[ID_COMBINATION];
    struct rt_comb_internal *comb =
        (struct rt_comb_internal *)zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal");
    rt_comb_internal_init(comb);
    // The combination is attached to ip before the members are read, so from here on a return of
    // -1 still leaves it in ip, with a null tree if a member record was refused.
    ip->idb_ptr = comb;

    // Members, one tree leaf each.
    size_t node_count = ep->ext_nbytes / V4_RECORD_SIZE - 1;
    struct rt_tree_array *arr = NULL;
    // The count cannot wrap below zero, since at least one whole record was required above.
    // Division drops a trailing partial record: a buffer of two and a half records has one member.
    if (node_count > 0) {
        arr = (struct rt_tree_array *)zu_calloc(node_count, sizeof(struct rt_tree_array),
                                                kArrayLabel);
    }
    for (size_t j = 0; j < node_count; j++) {
        union v4_record rec;
        memcpy(&rec, ep->ext_buf + (j + 1) * V4_RECORD_SIZE, sizeof(rec));
        if (rec.u_id != ID_MEMB) {
            // Slots 0 to j - 1 hold the leaves made so far, and none of them belongs to a tree
            // yet, so they are freed with the array.
            free_member_array(arr, j);
            zu_log("rt_comb_import4(): granule in external buffer is not ID_MEMB, id=%d\n",
                   rec.u_id);
            return -1;
        }
        switch (rec.M.m_relation) {
            case '+':
                arr[j].op = OP_INTERSECT;
                break;
            case 'u':
                arr[j].op = OP_UNION;
                break;
            case '-':
                arr[j].op = OP_SUBTRACT;
                break;
            default:
                zu_log("rt_comb_import4() unknown op=x%x, assuming UNION\n",
                       (unsigned)(unsigned char)rec.M.m_relation);
                arr[j].op = OP_UNION;
                break;
        }
        union tree *tp = new_node(OP_DB_LEAF);
        const std::string member = field_text(rec.M.m_instname, V4_NAMESIZ);
        tp->tr_l.tl_name = zu_strdupm(member.c_str(), "tl_name");

        // The 16 matrix elements, 4 bytes each, are taken as raw bytes so that they can be put in
        // the machine's order before being read as floats.
        unsigned char raw[64];
        memcpy(raw, rec.u_bytes + 36, sizeof(raw));
        if (flip) {
            // Reverses the four bytes of each element: 3f 80 00 00 becomes 00 00 80 3f, which a
            // little-endian machine reads as 1.0.
            for (int k = 0; k < 16; k++) {
                unsigned char *p = raw + 4 * k;
                unsigned char t0 = p[0], t1 = p[1];
                p[0] = p[3];
                p[1] = p[2];
                p[2] = t1;
                p[3] = t0;
            }
        }
        float fm[16];
        memcpy(fm, raw, sizeof(fm));
        mat_t diskmat;
        for (int k = 0; k < 16; k++) diskmat[k] = fm[k];
        static const int kRotation[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
        // Elements 3, 7 and 11, the translation, are left out because they may be of any size. One
        // message per member is enough, and the member is kept with its matrix as read.
        for (int k : kRotation) {
            if (fabs(diskmat[k]) > 1.0) {
                zu_log("ERROR: %s/%s improper scaling, rotation matrix elements > 1\n",
                       comb_name.c_str(), member.c_str());
                break;
            }
        }
        // The smallest nonzero float is about 1.4e-45, far above this limit, so only an exact zero
        // passes. Written as a negated comparison, the test also reports a NaN. The member is kept
        // here too.
        if (!(fabs(diskmat[12]) < 1e-77) || !(fabs(diskmat[13]) < 1e-77) ||
            !(fabs(diskmat[14]) < 1e-77)) {
            zu_log("ERROR: %s/%s has perspective transform\n", comb_name.c_str(), member.c_str());
        }
        // The comparison is exact. A null matrix stands for identity, so a member stored with the
        // identity needs no matrix unless the caller supplies one.
        bool identity = true;
        for (int k = 0; k < 16; k++) {
            if (diskmat[k] != zn_mat_identity[k]) identity = false;
        }
        if (identity) {
            tp->tr_l.tl_mat = mat ? zn_mat_dup(mat) : NULL;
        } else if (mat) {
            // The caller's matrix is multiplied into the member's own, so that the leaf carries
            // both in one matrix.
            mat_t prod;
            zn_mat_mul(prod, mat, diskmat);
            tp->tr_l.tl_mat = zn_mat_dup(prod);
        } else {
            tp->tr_l.tl_mat = zn_mat_dup(diskmat);
        }
        arr[j].node = tp;
    }
    // With no members this is null, the tree of an empty combination. Otherwise all the leaves now
    // belong to the tree and their slots are null, so the call below frees just the array.
    comb->tree = db_mkduvo_tree(arr, node_count);
    if (arr) free_member_array(arr, node_count);

    // Region data.
    int16_t regionid = head.c.c_regionid, aircode = head.c.c_aircode;
    int16_t material = head.c.c_material, los = head.c.c_los;
    if (flip) {
        regionid = swap16(regionid);
        aircode = swap16(aircode);
        material = swap16(material);
        los = swap16(los);
    }
    // The flag tells both whether this is a region and its is_fastgen value: 'R' is 0, 'P' is 1,
    // 'V' is 2. The numbers are copied for regions only; with a blank, zero or unknown flag the
    // fields keep what rt_comb_internal_init gave them.
    switch (head.c.c_flags) {
        case 'R':
        case 'P':
        case 'V':
            comb->region_flag = 1;
            comb->is_fastgen = head.c.c_flags == 'R' ? 0 : head.c.c_flags == 'P' ? 1 : 2;
            comb->region_id = regionid;
            comb->aircode = aircode;
            comb->DUVOmater = material;
            comb->los = los;
            break;
        case ' ':
        case '\0':
            break;
        default:
            zu_log("WARNING: combination %s has illegal c_flag=x%x\n", comb_name.c_str(),
                   (unsigned)(unsigned char)head.c.c_flags);
            break;
    }
    comb->rgb_set = head.c.c_override;
    if (comb->rgb_set) memcpy(comb->rgb, head.c.c_rgb, 3);

    // Shader, converted to the list form.
    if (head.c.c_matname[0]) {
        // Name and parameters are joined by a blank, the form that shader_fields splits again on
        // export. With an empty name the parameters are not looked at.
        std::string text = field_text(head.c.c_matname, sizeof(head.c.c_matname)) + " " +
                           field_text(head.c.c_matparm, sizeof(head.c.c_matparm));
        if (rt_shader_to_list(text.c_str(), &comb->shader) != 0) {
            zu_log("rt_comb_import4: Error: Cannot convert following shader to TCL format:\n");
            zu_log("\t%s\n", text.c_str());
            return -1;
        }
    }
    comb->inherit = head.c.c_inherit == 1 ? 1 : 0;
    return 0;
}

// Writes the header record and one record per leaf into a new buffer in ep. A successful export
// uses up the tree: the combination is left without one, even though ip is const. When the export
// is refused the tree stays, though its unions may already have been pushed up.
int rt_comb_export4(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    (void)local2mm;
    RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    if (ip->idb_type != ID_COMBINATION) zu_bomb("rt_comb_export4() type not ID_COMBINATION");
    struct rt_comb_internal *comb = (struct rt_comb_internal *)ip->idb_ptr;
    RT_CK_COMB(comb);

    // Bring the tree into member-list form. Complements and exclusive-ors have no member
    // relation, so such trees are refused here rather than failing inside the checks.
    if (comb->tree && (!only_member_kinds(comb->tree) || db_ck_v4duvo_tree(comb->tree) < 0 ||
                       !right_operands_are_leaves(comb->tree))) {
        // Rewrites the tree in place so that unions come on top: (A u B) - C becomes (A - C) u (B
        // - C). The tests are then repeated, because a tree may still not fit the member list.
        if (only_member_kinds(comb->tree)) db_non_union_push(comb->tree);
        if (!only_member_kinds(comb->tree) || db_ck_v4duvo_tree(comb->tree) < 0 ||
            !right_operands_are_leaves(comb->tree)) {
            zu_log("rt_comb_export4() Unable to V4-ify tree, aborting.\n");
            rt_pr_tree(comb->tree, 0);
            return -1;
        }
    }

    // The shader is checked before the tree is flattened, so that a refusal leaves the record
    // with its tree.
    char matname[32], matparm[60];
    if (shader_fields(zu_vls_cstr(&comb->shader), matname, matparm) < 0) return -1;

    // Counted after the rewriting above, which can repeat leaves: (A u B) - C has three leaves,
    // but its pushed form needs four member records.
    size_t node_count = db_tree_nleaves(comb->tree);
    struct rt_tree_array *arr = NULL;
    if (node_count > 0) {
        arr = (struct rt_tree_array *)zu_calloc(node_count, sizeof(struct rt_tree_array),
                                                kArrayLabel);
        // The last argument of 1 gives the tree up to the array, so the combination's pointer is
        // dropped and the leaves are freed one by one below. db_tree_flatten_describe passes 0 and
        // keeps its tree whole.
        struct rt_tree_array *end = db_flatten_tree(arr, comb->tree, OP_UNION, 1);
        ZU_ASSERT((size_t)(end - arr) == node_count);
        comb->tree = NULL;
    }

    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    // One record for the header comes first, so member i is written at record i + 1.
    ep->ext_nbytes = (node_count + 1) * V4_RECORD_SIZE;
    ep->ext_buf = (uint8_t *)zu_calloc(1, ep->ext_nbytes, "v4 comb external");

    for (size_t i = 0; i < node_count; i++) {
        union tree *tp = arr[i].node;
        RT_CK_TREE(tp);
        if (tp->tr_op != OP_DB_LEAF) zu_bomb("rt_comb_export4() tree not OP_DB_LEAF");
        union v4_record rec;
        memset(&rec, 0, sizeof(rec));
        rec.M.m_id = ID_MEMB;
        switch (arr[i].op) {
            case OP_INTERSECT:
                rec.M.m_relation = '+';
                break;
            case OP_SUBTRACT:
                rec.M.m_relation = '-';
                break;
            default:
                rec.M.m_relation = 'u';
                break;
        }
        // At most V4_NAMESIZ - 1 bytes of the name are kept, leaving the last byte for the
        // terminator. A leaf without a name gets an empty one.
        strncpy(rec.M.m_instname, tp->tr_l.tl_name ? tp->tr_l.tl_name : "", V4_NAMESIZ - 1);
        rec.M.m_instname[V4_NAMESIZ - 1] = '\0';
        // A leaf without a matrix is written with the identity, which rt_comb_import4 turns back
        // into a null matrix when it is given none to apply.
        const fastf_t *m = tp->tr_l.tl_mat ? tp->tr_l.tl_mat : zn_mat_identity;
        for (int k = 0; k < 16; k++) rec.M.m_mat[k] = (float)m[k];
        memcpy(ep->ext_buf + (i + 1) * V4_RECORD_SIZE, &rec, sizeof(rec));
        // The leaf is no longer needed once its record is in the buffer; the slot is cleared so
        // that it does not point at freed memory.
        db_free_tree(tp);
        arr[i].node = NULL;
    }
    if (arr) zu_free(arr, kArrayLabel);

    union v4_record head;
    memset(&head, 0, sizeof(head));
    head.c.c_id = ID_COMB;
    // The reverse of the flag reading in rt_comb_import4. The region numbers keep their low 16
    // bits, the width of the record's fields; for a combination that is not a region they stay
    // zero.
    if (comb->region_flag) {
        head.c.c_flags = comb->is_fastgen == 1 ? 'P' : comb->is_fastgen == 2 ? 'V' : 'R';
        head.c.c_regionid = (int16_t)(uint16_t)(comb->region_id & 0xffff);
        head.c.c_aircode = (int16_t)(uint16_t)(comb->aircode & 0xffff);
        head.c.c_material = (int16_t)(uint16_t)(comb->DUVOmater & 0xffff);
        head.c.c_los = (int16_t)(uint16_t)(comb->los & 0xffff);
    } else {
        head.c.c_flags = ' ';
    }
    if (comb->rgb_set) {
        head.c.c_override = 1;
        memcpy(head.c.c_rgb, comb->rgb, 3);
    }
    memcpy(head.c.c_matname, matname, sizeof(matname));
    memcpy(head.c.c_matparm, matparm, sizeof(matparm));
    head.c.c_inherit = comb->inherit;
    memcpy(ep->ext_buf, &head, sizeof(head));
    return 0;
}

// Appends one line per member to vls: the operator's letter, then the leaf's own description. The
// tree itself is not changed.
void db_tree_flatten_describe(struct zu_vls *vls, const union tree *tp, int indented, int lvl,
                              double mm2local) {
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    // Two spaces per level, so level 3 gives six; a negative level counts as 0. With indented set
    // no spaces are added.
    const size_t indent = indented ? 0 : (size_t)(lvl > 0 ? lvl : 0) * 2;
    if (!tp) {
        zu_vls_strcat(vls, "-empty-\n");
        return;
    }
    RT_CK_TREE(tp);
    // A tree with complements or exclusive-ors has no member-list form; it is given as its
    // infix text instead of ending the process.
    if (!only_member_kinds(tp)) {
        zu_vls_spaces(vls, indent);
        rt_pr_tree_vls(vls, tp);
        zu_vls_strcat(vls, "\n");
        return;
    }
    if (db_tree_nleaves(tp) == 0) {
        zu_vls_spaces(vls, indent);
        zu_vls_strcat(vls, "-empty-\n");
        return;
    }
    // The work is done on a copy because db_non_union_push rewrites the tree it is given, and tp
    // belongs to the caller.
    union tree *copy = db_dup_subtree(tp);
    if (db_ck_v4duvo_tree(copy) < 0) db_non_union_push(copy);
    // Pushing unions up repeats leaves, so they are counted afterwards.
    size_t node_count = db_tree_nleaves(copy);
    struct rt_tree_array *arr =
        (struct rt_tree_array *)zu_calloc(node_count, sizeof(struct rt_tree_array), kArrayLabel);
    struct rt_tree_array *end = db_flatten_tree(arr, copy, OP_UNION, 0);
    // The array follows the member-list order, so (A - B) u C comes out as u A, - B, u C, one to a
    // line.
    for (struct rt_tree_array *p = arr; p < end; p++) {
        union tree *leaf = p->node;
        ZU_ASSERT(leaf && leaf->tr_op == OP_DB_LEAF && leaf->tr_l.tl_name);
        char op;
        switch (p->op) {
            case OP_UNION:
                op = 'u';
                break;
            case OP_INTERSECT:
                op = '+';
                break;
            case OP_SUBTRACT:
                op = '-';
                break;
            default:
                zu_bomb("db_tree_flatten_describe() corrupt rt_tree_array");
        }
        zu_vls_spaces(vls, indent);
        zu_vls_printf(vls, " %c ", op);
        // The leaf's own description is its name and matrix annotation.
        db_tree_describe(vls, leaf, 1, 0, mm2local);
    }
    // The array's nodes are still those of the copy, so freeing the copy frees the leaves. The
    // array is then released by itself; free_member_array would free the leaves a second time.
    db_free_tree(copy);
    zu_free(arr, kArrayLabel);
}

}  // extern "C"
