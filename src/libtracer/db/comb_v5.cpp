// The v5 body of a combination: the writer, the bounded reader and the matrix slot.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include <vector>

#include "region_attr_private.h"
#include "tree_walk_private.h"

namespace {

// Operand stack of the expression reader: no stored combination may need more.
constexpr size_t kMaxStackDepth = 8000;

// Expression tokens of the stored body.
constexpr unsigned char kTokenLeaf = 1;
constexpr unsigned char kTokenUnion = 2;
constexpr unsigned char kTokenIntersect = 3;
constexpr unsigned char kTokenSubtract = 4;
constexpr unsigned char kTokenXor = 5;
constexpr unsigned char kTokenNot = 6;

// One stored matrix is 16 doubles of 8 bytes each, 128 bytes in all. The writer and the reader
// both step through the matrix table in this unit.
constexpr size_t kMatBytes = 16 * 8;

// The node comes back zeroed, so whatever the caller leaves unset stays null: a leaf without a
// matrix, or the right side of an OP_NOT.
union tree *new_node(int op) {
    union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// Stores a W-byte big-endian integer (the low W bytes of value).
unsigned char *put_int(unsigned char *cp, uint64_t value, int wcode) {
    // A value of -1 cast to unsigned becomes 0xff in each stored byte whatever the width, which
    // the signed decoding of the leaf reader turns back into -1.
    return db5_encode_length(cp, static_cast<size_t>(value), wcode);
}

// Applies mat to every database leaf: a new copy where there was none, else the product, which
// is dropped again when it is exactly the identity.
void comb_mat_leaf(union tree *root, const mat_t mat) {
    tree_walk::preorder(root, [mat](union tree *tp, auto &push) {
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, true)) return true;
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                // A null tl_mat stands for the identity. Both callers turn away an identity mat
                // first, so a plain copy here cannot leave a needless identity on the leaf.
                if (!tp->tr_l.tl_mat) {
                    tp->tr_l.tl_mat = zn_mat_dup(mat);
                } else {
                    // The product needs its own storage because the leaf's matrix is one of the
                    // factors. The new matrix stands on the left, so it acts after the one already
                    // stored.
                    mat_t product;
                    zn_mat_mul(product, mat, tp->tr_l.tl_mat);
                    // For example, a leaf moved by +5 in x and now moved by -5 ends at the
                    // identity. Its matrix is freed and the pointer cleared, keeping the rule that
                    // null means no transformation.
                    if (zn_mat_is_identity(product)) {
                        zu_free(tp->tr_l.tl_mat, "tl_mat");
                        tp->tr_l.tl_mat = nullptr;
                    } else {
                        MAT_COPY(tp->tr_l.tl_mat, product);
                    }
                }
                return true;
            default:
                zu_log("_comb_mat_leaf: unrecognized operator %d\n", tp->tr_op);
                zu_bomb("_comb_mat_leaf\n");
        }
    });
}

// Writes the region data of a combination into the attribute set of its object.
void export_region_attributes(struct zu_attribute_value_set *avs,
                              const struct rt_comb_internal *comb) {
    // Every field handled here either sets its attribute or removes it. Without the removals, a
    // value cleared in the combination would survive in the attribute set and come back on the
    // next read.
    char buf[64];
    if (comb->region_flag) {
        // The letters match the switch in import_region_attributes: P for is_fastgen 1, V for 2
        // and R for the rest.
        zu_avs_add(avs, "region", comb->is_fastgen == 1 ? "P" : comb->is_fastgen == 2 ? "V" : "R");
    } else {
        zu_avs_remove(avs, "region");
    }
    if (comb->inherit) {
        zu_avs_add(avs, "inherit", "1");
    } else {
        zu_avs_remove(avs, "inherit");
    }
    // The colour goes under "color" as well as "rgb": the reader takes "color", and a stale
    // "color" left beside a new "rgb" would win over it when the object is read back.
    if (comb->rgb_set) {
        snprintf(buf, sizeof(buf), "%d/%d/%d", comb->rgb[0], comb->rgb[1], comb->rgb[2]);
        zu_avs_add(avs, "rgb", buf);
        zu_avs_add(avs, "color", buf);
    } else {
        zu_avs_remove(avs, "rgb");
        zu_avs_remove(avs, "color");
    }
    if (zu_vls_strlen(&comb->shader) > 0) {
        zu_avs_add(avs, "oshader", zu_vls_cstr(&comb->shader));
        zu_avs_add(avs, "shader", zu_vls_cstr(&comb->shader));
    } else {
        zu_avs_remove(avs, "oshader");
        zu_avs_remove(avs, "shader");
    }
    const struct {
        const char *name;
        int64_t value;
    } numbers[] = {{"region_id", comb->region_id},
                   {"aircode", comb->aircode},
                   {"material_id", comb->DUVOmater},
                   {"los", comb->los}};
    for (const auto &n : numbers) {
        // Zero is stored as the absence of the attribute, so a reader that finds none keeps the
        // value its structure started with.
        if (n.value != 0) {
            snprintf(buf, sizeof(buf), "%ld", static_cast<long>(n.value));
            zu_avs_add(avs, n.name, buf);
        } else {
            zu_avs_remove(avs, n.name);
        }
    }
}

// Grows a node array of the writer when fewer than three free slots remain.
void ensure_room(union tree ***array, size_t used, size_t *room, const char *label) {
    // One step of the writer adds at most two entries, so three free slots are enough. With room
    // for 128, a count of 125 passes and 126 doubles the room to 256. The count must not exceed
    // the room, or the unsigned difference wraps. The array may move, which is why its address is
    // passed in.
    if (*room - used >= 3) return;
    *room *= 2;
    *array = static_cast<union tree **>(zu_realloc(*array, *room * sizeof(union tree *), label));
}

// Region data of a combination from the standardised attributes of its object.
void import_region_attributes(struct rt_comb_internal *comb,
                              const struct zu_attribute_value_set *avs) {
    const db5_standard_values attrs(avs);
    // Cleared first, so a missing or unreadable colour leaves the combination without one.
    comb->rgb_set = 0;
    const char *color = attrs.get(ATTR_COLOR);
    if (color) {
        int r, g, b;
        // All three numbers must parse before any is stored. Each then keeps its low 8 bits, so
        // 300 would become 44.
        if (sscanf(color, "%d/%d/%d", &r, &g, &b) == 3) {
            comb->rgb[0] = static_cast<unsigned char>(r & 0xff);
            comb->rgb[1] = static_cast<unsigned char>(g & 0xff);
            comb->rgb[2] = static_cast<unsigned char>(b & 0xff);
            comb->rgb_set = 1;
        } else {
            zu_log("unable to parse 'rgb' attribute '%s'\n", color);
        }
    }
    const char *inherit = attrs.get(ATTR_INHERIT);
    if (inherit) comb->inherit = static_cast<char>(strtol(inherit, nullptr, 10) & 0xff);

    const char *region = attrs.get(ATTR_REGION);
    // The presence of the attribute makes the combination a region, even when its value is not
    // recognised. The identifiers and the material name below are taken up in this branch alone,
    // so without a region attribute they keep their initial values.
    if (region) {
        comb->region_flag = 1;
        // The first character decides, and digits are accepted beside the letters that the writer
        // uses. An empty value has a NUL here and lands in the default case.
        switch (region[0]) {
            case '0':
            case 'R':
                comb->is_fastgen = 0;
                break;
            case '1':
            case 'P':
                comb->is_fastgen = 1;
                break;
            case '2':
            case 'V':
                comb->is_fastgen = 2;
                break;
            default:
                zu_log("unable to parse 'region' attribute '%s'\n", region);
                comb->is_fastgen = 0;
                break;
        }
        const char *v;
        if ((v = attrs.get(ATTR_REGION_ID)) != nullptr)
            comb->region_id = strtoll(v, nullptr, 10);
        if ((v = attrs.get(ATTR_AIR)) != nullptr) comb->aircode = strtoll(v, nullptr, 10);
        if ((v = attrs.get(ATTR_MATERIAL_ID)) != nullptr)
            comb->DUVOmater = strtoll(v, nullptr, 10);
        if ((v = attrs.get(ATTR_LOS)) != nullptr) comb->los = strtoll(v, nullptr, 10);
        if ((v = attrs.get(ATTR_MATERIAL_NAME)) != nullptr) {
            // Emptied before the append so that the attribute replaces the old name instead of
            // extending it.
            zu_vls_trunc(&comb->material, 0);
            zu_vls_strcat(&comb->material, v);
        }
    }
    const char *shader = attrs.get(ATTR_SHADER);
    // This appends without truncating, so it counts on a shader string that is still empty, as it
    // is in the combination rt_comb_import5 has just initialised.
    if (shader) zu_vls_strcat(&comb->shader, shader);
}

// Reader of the leaf and matrix tables of one body; every read is checked against its table.
class LeafReader {
  public:
    // The reader borrows its pointers, so the body must outlive it. It takes n_mat on trust: the
    // caller has to have checked that this many matrices lie inside the body. The nodes it returns
    // hold their own copies and do not depend on the body.
    LeafReader(const unsigned char *mats, size_t n_mat, const unsigned char *leaves,
               size_t leaf_bytes, int wcode)
        : mats_(mats), n_mat_(n_mat), pos_(leaves), end_(leaves + leaf_bytes), wcode_(wcode) {}

    // The next leaf as a new node, or null (with a message) when the table cannot give one.
    union tree *next(bool strict_index) {
        // A leaf record is a name, its NUL and a signed matrix index of the body's width. With
        // width 1, "a.s" without a matrix takes 5 bytes: three letters, 0x00 and 0xff. The
        // position and the count move on only after a record has passed every check.
        const size_t left = static_cast<size_t>(end_ - pos_);
        // The search is limited to the bytes left, so an unfinished name cannot run on into the
        // expression. At the end of the table nothing is left to search, and the call fails here.
        const void *nul = memchr(pos_, '\0', left);
        if (!nul) {
            zu_log("rt_comb_import5: leaf name without end in the leaf table\n");
            return nullptr;
        }
        const unsigned char *name = pos_;
        const unsigned char *index_at = static_cast<const unsigned char *>(nul) + 1;
        const size_t width = static_cast<size_t>(DB5_ENC_LEN(wcode_));
        // Comparing the remaining length avoids forming a pointer beyond the table.
        if (static_cast<size_t>(end_ - index_at) < width) {
            zu_log("rt_comb_import5: leaf table ends inside a matrix index\n");
            return nullptr;
        }
        int64_t index = 0;
        db5_decode_signed(&index, index_at, wcode_);
        // The sign is tested first because -1 cast to unsigned would look like a huge index. With
        // two stored matrices, 0 and 1 pass and 2 is refused.
        if (index >= 0 && static_cast<uint64_t>(index) >= n_mat_) {
            zu_log("rt_comb_import5: matrix index %ld of '%s' is past the %zu stored matrices\n",
                   static_cast<long>(index), reinterpret_cast<const char *>(name), n_mat_);
            return nullptr;
        }
        // In strict mode -1 is the one negative index accepted. Otherwise any negative index means
        // that the leaf has no matrix.
        if (strict_index && index < -1) {
            zu_log("rt_comb_import5: bad matrix index %ld of '%s'\n", static_cast<long>(index),
                   reinterpret_cast<const char *>(name));
            return nullptr;
        }
        // The node is allocated after the last check, so no failing path has anything to free.
        union tree *tp = new_node(OP_DB_LEAF);
        tp->tr_l.tl_name = zu_strdupm(reinterpret_cast<const char *>(name), "tl_name");
        if (index >= 0) {
            // Each leaf gets its own decoded copy, even if two records name the same index,
            // because a leaf's matrix is freed or changed on its own.
            tp->tr_l.tl_mat = static_cast<matp_t>(zu_malloc(sizeof(mat_t), "tl_mat"));
            zu_cv_ntohd(tp->tr_l.tl_mat, mats_ + static_cast<size_t>(index) * kMatBytes, 16);
        }
        pos_ = index_at + width;
        count_++;
        return tp;
    }

    // Counts the leaves handed out so far. read_expression compares it with the header's count
    // before each leaf and again at the end.
    size_t count() const { return count_; }
    // False after the last leaf means that the table holds bytes no leaf accounts for; the readers
    // treat that as a bad body.
    bool at_end() const { return pos_ == end_; }

  private:
    const unsigned char *mats_;
    size_t n_mat_;
    const unsigned char *pos_;
    const unsigned char *end_;
    int wcode_;
    size_t count_ = 0;
};

// Node scratch for one reading of a body, kept by the thread from reading to reading: a new
// block for every combination read costs an allocation and, for the operand stack and the leaf
// lists of large combinations, a block freed big enough to make the allocator merge all the
// small blocks freed before it. No reading nests inside another on one thread; room past
// kKeptScratch is given back after the reading that needed it.
constexpr size_t kKeptScratch = 1u << 16;

// The entries do not own their nodes. Pointers from earlier readings stay behind in them, so a
// reader may look only at slots it has filled itself.
thread_local std::vector<union tree *> t_nodes;

// The returned array is valid until the next call on this thread that needs more room, or until
// trim_scratch_nodes. Its slots are not cleared.
union tree **scratch_nodes(size_t n) {
    std::vector<union tree *> &room = t_nodes;
    if (room.size() < n) room.resize(n);
    return room.data();
}

void trim_scratch_nodes() {
    std::vector<union tree *> &room = t_nodes;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    if (room.capacity() > kKeptScratch) std::vector<union tree *>().swap(room);
}

// The entries must be roots of separate trees. A node that has already become an operand of
// another entry would be freed twice.
void free_nodes(union tree **nodes, size_t n) {
    for (size_t i = 0; i < n; i++) db_free_tree(nodes[i]);
}

// Evaluates the postfix expression; the root, or null (with a message) for a bad body.
union tree *read_expression(const unsigned char *expr, size_t expr_len, LeafReader *leaves,
                            size_t n_leaves) {
    // The stack owns every node on it, and an operator takes over the operands it pops. For the
    // tokens 1 1 4 with leaves a and b, a and b are pushed, then subtract pops b as its right side
    // and a as its left, leaving a - b as the root.
    union tree **stack = scratch_nodes(kMaxStackDepth);
    size_t depth = 0;
    union tree *root = nullptr;
    bool ok = true;
    for (size_t i = 0; i < expr_len && ok; i++) {
        const unsigned char token = expr[i];
        union tree *tp = nullptr;
        switch (token) {
            case kTokenLeaf:
                // Checked before reading, so the expression cannot draw more leaves than the
                // header announced, even if the leaf table has bytes to spare.
                if (leaves->count() >= n_leaves) {
                    zu_log("rt_comb_import5: expression uses more than the %zu stored leaves\n",
                           n_leaves);
                    ok = false;
                    break;
                }
                tp = leaves->next(false);
                if (!tp) ok = false;
                break;
            case kTokenUnion:
            case kTokenIntersect:
            case kTokenSubtract:
            case kTokenXor:
                // Tested before the node is made and before anything is popped. On failure the
                // stack still owns every operand and the cleanup below finds them all.
                if (depth < 2) {
                    zu_log("rt_comb_import5: operator %d lacks operands\n", token);
                    ok = false;
                    break;
                }
                tp = new_node(token == kTokenUnion       ? OP_UNION
                              : token == kTokenIntersect ? OP_INTERSECT
                              : token == kTokenSubtract  ? OP_SUBTRACT
                                                         : OP_XOR);
                // The right operand was pushed last and so comes off first. Swapping these two
                // lines would turn a - b into b - a.
                tp->tr_b.tb_right = stack[--depth];
                tp->tr_b.tb_left = stack[--depth];
                break;
            case kTokenNot:
                if (depth < 1) {
                    zu_log("rt_comb_import5: operator %d lacks an operand\n", token);
                    ok = false;
                    break;
                }
                tp = new_node(OP_NOT);
                // The single operand goes on the left; the right side stays null from new_node.
                tp->tr_b.tb_left = stack[--depth];
                break;
            default:
                zu_log("rt_comb_import5() unknown RPN expression token=%d, import aborted\n",
                       token);
                ok = false;
                break;
        }
        if (!ok) break;
        // The depth in the header is only a claim, so the real depth is checked before each push.
        // An operator has just popped at least one entry, so only a leaf can meet a full stack. It
        // is not on the stack yet and must be freed here.
        if (depth >= kMaxStackDepth) {
            zu_log("rt_comb_import5: expression needs more than %zu stack entries\n",
                   kMaxStackDepth);
            db_free_tree(tp);
            ok = false;
            break;
        }
        stack[depth++] = tp;
    }
    // Two leaves with no operator, tokens 1 1, end here with a depth of 2.
    if (ok && depth != 1) {
        zu_log("rt_comb_import5: expression leaves %zu nodes instead of one\n", depth);
        ok = false;
    }
    // The header's leaf count and the size of the leaf table must both agree with what the
    // expression used.
    if (ok && (leaves->count() != n_leaves || !leaves->at_end())) {
        zu_log("rt_comb_import5: leaf table not used exactly by the expression\n");
        ok = false;
    }
    if (ok) {
        root = stack[0];
    } else {
        free_nodes(stack, depth);
    }
    return root;
}

// Reads the leaves of an all-union body and joins them level by level into a balanced tree.
bool read_unions(union tree **out, LeafReader *leaves, size_t n_leaves) {
    *out = nullptr;
    // A combination without members is valid: the result is true with a null tree. This is why
    // success is reported separately from the root.
    if (n_leaves == 0) {
        if (!leaves->at_end()) {
            zu_log("rt_comb_import5: leaf table not used exactly by the expression\n");
            return false;
        }
        return true;
    }
    // rt_comb_import5 has already limited n_leaves by the size of the leaf table, so the room
    // asked for here stays in proportion to the body.
    union tree **list = scratch_nodes(n_leaves);
    for (size_t i = 0; i < n_leaves; i++) {
        list[i] = leaves->next(true);
        if (!list[i]) {
            // Slots from i on may hold pointers of an earlier reading, so only the i leaves read
            // so far are freed.
            free_nodes(list, i);
            return false;
        }
    }
    if (!leaves->at_end()) {
        zu_log("rt_comb_import5: leaf table not used exactly by the leaves\n");
        free_nodes(list, n_leaves);
        return false;
    }
    size_t n = n_leaves;
    // Five leaves a b c d e become ab, cd, e, then abcd, e, then the root. Their order is kept,
    // and the depth grows with the logarithm of the count. Working in place is possible because
    // next is at most i, so a slot is overwritten only after it has been read.
    while (n > 1) {
        size_t next = 0;
        for (size_t i = 0; i < n; i += 2) {
            if (i + 1 < n) {
                union tree *tp = new_node(OP_UNION);
                tp->tr_b.tb_left = list[i];
                tp->tr_b.tb_right = list[i + 1];
                list[next++] = tp;
            } else {
                // The odd one out moves up a level unchanged.
                list[next++] = list[i];
            }
        }
        n = next;
    }
    *out = list[0];
    return true;
}

// True when every node of the tree is of a kind the v5 body stores; the first other kind is
// reported through bad_op.
bool storable_tree(const union tree *root, int *bad_op) {
    bool storable = true;
    tree_walk::preorder(root, [&](const union tree *tp, auto &push) {
        // A combination may have no tree at all, and that can be stored.
        if (!tp) return true;
        RT_CK_TREE(tp);
        if (tree_walk::push_operands(tp, push, false)) return true;
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                return true;
            default:
                *bad_op = tp->tr_op;
                storable = false;
                return false;
        }
    });
    return storable;
}

}  // namespace

extern "C" {

// The counters are added to, not reset, so the caller must zero the state and set its magic first.
// An operator other than union sets non_union_seen, which later decides whether an expression is
// written.
size_t db_tree_counter(const union tree *root, struct db_tree_counter_state *tcsp) {
    ZU_CK_MAGIC(tcsp, DB_TREE_COUNTER_STATE_MAGIC, "db_tree_counter_state");
    // Post-order over an explicit stack: a node is met once going down, when it is counted,
    // and once more coming up, when its operands' depths are on the value stack.
    struct Step {
        const union tree *tp;
        bool up;
    };
    std::vector<Step> pending{{root, false}};
    std::vector<size_t> depths;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        const union tree *tp = step.tp;
        if (step.up) {
            if (tp->tr_op == OP_NOT) {
                depths.back() += 1;
            } else {
                const size_t right = depths.back();
                depths.pop_back();
                if (right > depths.back()) depths.back() = right;
            }
            continue;
        }
        if (!tp) {
            depths.push_back(0);
            continue;
        }
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_DB_LEAF:
                tcsp->n_leaves++;
                // This test must stay the same as the one in the writing loop of rt_comb_export5,
                // since it sizes the matrix table that the loop fills.
                if (tp->tr_l.tl_mat && !zn_mat_is_identity(tp->tr_l.tl_mat)) tcsp->n_mat++;
                // The index width depends on these totals and is not known yet, so each index is
                // counted at the largest width, 8 bytes. The writer subtracts the excess.
                tcsp->leaf_bytes += strlen(tp->tr_l.tl_name) + 1 + 8;
                depths.push_back(1);
                break;
            case OP_NOT:
                tcsp->n_oper++;
                tcsp->non_union_seen = 1;
                pending.push_back({tp, true});
                pending.push_back({tp->tr_b.tb_left, false});
                break;
            default:
                if (tree_walk::kind_of(tp->tr_op) != tree_walk::op_kind::binary) {
                    zu_log("db_tree_counter: bad op %d\n", tp->tr_op);
                    zu_bomb("db_tree_counter\n");
                }
                tcsp->n_oper++;
                if (tp->tr_op != OP_UNION) tcsp->non_union_seen = 1;
                // The last entry pushed is taken first, so the left side is finished, then the
                // right, then this node again. The right side's depth therefore lies on top when
                // the node comes up.
                pending.push_back({tp, true});
                pending.push_back({tp->tr_b.tb_right, false});
                pending.push_back({tp->tr_b.tb_left, false});
                break;
        }
    }
    return depths.empty() ? 0 : depths.back();
}

int rt_comb_export5(struct zu_external *ep, const struct rt_db_internal *ip, double local2mm,
                    const struct db_i *dbip) {
    (void)local2mm;  // combinations hold no lengths; member matrices are stored as they are
    RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    if (ip->idb_type != ID_COMBINATION) zu_bomb("rt_comb_export5() type not ID_COMBINATION");
    const struct rt_comb_internal *comb = static_cast<const struct rt_comb_internal *>(ip->idb_ptr);
    RT_CK_COMB(comb);

    // Trees edited from text may hold node kinds that a stored body cannot express; such a tree
    // is refused here, before anything is counted or written, rather than ending the process in
    // the counter.
    int bad_op = 0;
    if (!storable_tree(comb->tree, &bad_op)) {
        zu_log("rt_comb_export5(%s): tree holds a node of kind %d that cannot be stored, "
               "write aborted\n",
               comb->src_objname ? comb->src_objname : "", bad_op);
        return -1;
    }

    // Count the tree and size the body.
    struct db_tree_counter_state tcs;
    // The counter adds to whatever it finds, so it has to start from zero.
    memset(&tcs, 0, sizeof(tcs));
    tcs.magic = DB_TREE_COUNTER_STATE_MAGIC;
    const size_t max_depth = db_tree_counter(comb->tree, &tcs);
    // A tree of unions alone, or a single leaf, is stored without an expression: its leaves keep
    // their order but its shape is not recorded, and the reader builds a balanced tree. For a - b
    // the expression is 2 + 1 = 3 bytes.
    const size_t expr_len = tcs.non_union_seen ? tcs.n_leaves + tcs.n_oper : 0;
    // One width serves all integers. The OR has the same highest bit as the largest value, so it
    // selects the width that value needs. Matrix indices also stay clear of the sign bit: each
    // leaf adds at least 9 to leaf_bytes, so a total that fits one byte allows at most 28 leaves,
    // far below 128.
    const int wcode =
        db5_select_length_encoding(tcs.n_mat | tcs.n_leaves | tcs.leaf_bytes | expr_len | max_depth);
    const size_t width = static_cast<size_t>(DB5_ENC_LEN(wcode));
    // Takes back the 8 bytes assumed per index. Leaves a.s and b.s count as 24 bytes; at width 1
    // that becomes 24 - 2 * 7 = 10.
    const size_t leaf_bytes = tcs.leaf_bytes - tcs.n_leaves * (8 - width);
    const size_t header = 1 + 5 * width;
    // For a.s - b.s without matrices at width 1 this is 6 + 0 + 10 + 3 = 19 bytes.
    const size_t total = header + kMatBytes * tcs.n_mat + leaf_bytes + expr_len;

    ep->ext_magic = ZU_EXTERNAL_MAGIC;
    ep->ext_nbytes = total;
    ep->ext_buf = static_cast<uint8_t *>(zu_calloc(1, total, "rt_comb_export5 ext_buf"));

    unsigned char *cp = ep->ext_buf;
    *cp++ = static_cast<unsigned char>(wcode);
    // The order of these five integers is fixed by the decoding in rt_comb_import5.
    cp = put_int(cp, tcs.n_mat, wcode);
    cp = put_int(cp, tcs.n_leaves, wcode);
    cp = put_int(cp, leaf_bytes, wcode);
    cp = put_int(cp, expr_len, wcode);
    cp = put_int(cp, max_depth, wcode);

    // Three cursors fill the three tables in a single pass; the end pointers serve the assertions
    // after it.
    unsigned char *mat_cp = ep->ext_buf + header;
    unsigned char *const mat_end = mat_cp + kMatBytes * tcs.n_mat;
    unsigned char *leaf_cp = mat_end;
    unsigned char *const leaf_end = leaf_cp + leaf_bytes;
    unsigned char *expr_cp = leaf_end;
    unsigned char *const expr_end = expr_cp + expr_len;

    // Postfix order without recursion: the visit list read backwards.
    size_t stack_room = 128, rev_room = 128, depth = 0, nvisit = 0;
    union tree **stack =
        static_cast<union tree **>(zu_malloc(stack_room * sizeof(union tree *), "init stack"));
    union tree **rev =
        static_cast<union tree **>(zu_malloc(rev_room * sizeof(union tree *), "init rev"));
    if (comb->tree) stack[depth++] = comb->tree;
    while (depth > 0) {
        union tree *tp = stack[--depth];
        RT_CK_TREE(tp);
        ensure_room(&rev, nvisit, &rev_room, "double rev");
        rev[nvisit++] = tp;
        // A leaf has no operands, and its union holds a name and a matrix instead, so tr_b must
        // not be read.
        if (tp->tr_op == OP_DB_LEAF) continue;
        ensure_room(&stack, depth, &stack_room, "double stack");
        // The right side is pushed last and so visited first. For a - b the list is subtract, b,
        // a, which read backwards gives the postfix order a, b, subtract.
        if (tp->tr_b.tb_left) stack[depth++] = tp->tr_b.tb_left;
        if (tp->tr_b.tb_right) stack[depth++] = tp->tr_b.tb_right;
    }

    size_t mat_index = 0;
    for (size_t i = nvisit; i-- > 0;) {
        const union tree *tp = rev[i];
        unsigned char token;
        switch (tp->tr_op) {
            case OP_DB_LEAF: {
                const size_t len = strlen(tp->tr_l.tl_name) + 1;
                memcpy(leaf_cp, tp->tr_l.tl_name, len);
                leaf_cp += len;
                if (tp->tr_l.tl_mat && !zn_mat_is_identity(tp->tr_l.tl_mat)) {
                    // Matrices are numbered as their leaves are written, so index and matrix stay
                    // in step.
                    leaf_cp = put_int(leaf_cp, mat_index++, wcode);
                    zu_cv_htond(mat_cp, tp->tr_l.tl_mat, 16);
                    mat_cp += kMatBytes;
                } else {
                    leaf_cp = put_int(leaf_cp, static_cast<uint64_t>(-1), wcode);
                }
                token = kTokenLeaf;
                break;
            }
            case OP_UNION:
                token = kTokenUnion;
                break;
            case OP_INTERSECT:
                token = kTokenIntersect;
                break;
            case OP_SUBTRACT:
                token = kTokenSubtract;
                break;
            case OP_XOR:
                token = kTokenXor;
                break;
            case OP_NOT:
                token = kTokenNot;
                break;
            default:
                zu_log("rt_comb_v5_serialize: bad op %d\n", tp->tr_op);
                zu_bomb("rt_comb_v5_serialize\n");
        }
        // Without an expression the table has no bytes, and writing a token would run past the
        // buffer.
        if (expr_len) *expr_cp++ = token;
    }
    zu_free(stack, "init stack");
    zu_free(rev, "init rev");

    // The counting pass sized the buffer and this pass filled it. The checks hold only if both
    // judged every leaf and matrix alike.
    ZU_ASSERT(mat_index == tcs.n_mat);
    ZU_ASSERT(mat_cp == mat_end);
    ZU_ASSERT(leaf_cp == leaf_end);
    ZU_ASSERT(expr_cp == expr_end);

    // Region data lives in the object's attributes.
    struct rt_db_internal *wip = const_cast<struct rt_db_internal *>(ip);
    // A set that is already initialised is kept, so attributes not written here survive.
    if (wip->idb_attrs.magic != ZU_AVS_MAGIC)
        zu_avs_init(&wip->idb_attrs, 32, "rt_comb v5 attributes");
    export_region_attributes(&wip->idb_attrs, comb);
    return 0;
}

int rt_comb_import5(struct rt_db_internal *ip, const struct zu_external *ep, const mat_t mat,
                    const struct db_i *dbip) {
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DBI(dbip);

    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_COMBINATION;
    ip->idb_functab = &OBJ[ID_COMBINATION];
    struct rt_comb_internal *comb = static_cast<struct rt_comb_internal *>(
        zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(comb);
    // The combination is attached before the body is checked, so after a -1 it is still held by
    // ip, with no tree.
    ip->idb_ptr = comb;

    // Header: width code and five integers, all inside the body.
    const unsigned char *body = ep->ext_buf;
    // A null buffer counts as empty whatever its stated size.
    const size_t nbytes = ep->ext_buf ? ep->ext_nbytes : 0;
    if (nbytes < 1) {
        zu_log("rt_comb_import5: empty body\n");
        return -1;
    }
    const int wcode = body[0];
    // Codes 0 to 3 stand for widths of 1, 2, 4 and 8 bytes.
    if (wcode > 3) {
        zu_log("rt_comb_import5: unknown width code %d\n", wcode);
        return -1;
    }
    const size_t width = static_cast<size_t>(DB5_ENC_LEN(wcode));
    const size_t header = 1 + 5 * width;
    if (nbytes < header) {
        zu_log("rt_comb_import5: body of %zu bytes ends inside its header\n", nbytes);
        return -1;
    }
    size_t n_mat, n_leaves, leaf_bytes, expr_len, max_depth;
    const unsigned char *cp = body + 1;
    cp += db5_decode_length(&n_mat, cp, wcode);
    cp += db5_decode_length(&n_leaves, cp, wcode);
    cp += db5_decode_length(&leaf_bytes, cp, wcode);
    cp += db5_decode_length(&expr_len, cp, wcode);
    cp += db5_decode_length(&max_depth, cp, wcode);

    // Every table must lie inside the body.
    size_t rest = nbytes - header;
    // Dividing avoids an overflow: 2^57 matrices times 128 bytes would wrap to 0 and pass a check
    // by multiplication.
    if (n_mat > rest / kMatBytes) {
        zu_log("rt_comb_import5: matrix table of %zu matrices runs past the body\n", n_mat);
        return -1;
    }
    rest -= n_mat * kMatBytes;
    if (leaf_bytes > rest) {
        zu_log("rt_comb_import5: leaf table of %zu bytes runs past the body\n", leaf_bytes);
        return -1;
    }
    rest -= leaf_bytes;
    // Bytes beyond the expression are not treated as an error.
    if (expr_len > rest) {
        zu_log("rt_comb_import5: expression of %zu bytes runs past the body\n", expr_len);
        return -1;
    }
    // Each leaf takes at least its NUL and its index.
    if (n_leaves > leaf_bytes / (1 + width)) {
        // At width 1 a table of 10 bytes has room for at most 5 leaves, so a count of 6 stops
        // here, before any array is sized by it.
        zu_log("rt_comb_import5: %zu leaves cannot fit in a leaf table of %zu bytes\n", n_leaves,
               leaf_bytes);
        return -1;
    }
    const unsigned char *mats = body + header;
    const unsigned char *leaf_table = mats + n_mat * kMatBytes;
    const unsigned char *expr = leaf_table + leaf_bytes;
    LeafReader leaves(mats, n_mat, leaf_table, leaf_bytes, wcode);

    if (expr_len) {
        // Refuses early on the depth the header declares; read_expression still checks the depth
        // it really reaches.
        if (max_depth > kMaxStackDepth) {
            zu_log("Combination needs stack depth %zu, only have %d, aborted\n", max_depth,
                   static_cast<int>(kMaxStackDepth));
            return -1;
        }
        comb->tree = read_expression(expr, expr_len, &leaves, n_leaves);
        if (!comb->tree) return -1;
    } else {
        const bool read = read_unions(&comb->tree, &leaves, n_leaves);
        // Needed in this branch alone: the expression reader asks for a fixed 8000 entries, well
        // below the limit kept, while a union list grows with its leaves. The root has already
        // been copied out of the scratch.
        trim_scratch_nodes();
        if (!read) return -1;
    }

    if (mat && !zn_mat_is_identity(mat) && comb->tree) comb_mat_leaf(comb->tree, mat);

    // The object's attributes must be loaded before this call. Otherwise the region fields keep
    // their initial values.
    if (ip->idb_attrs.magic == ZU_AVS_MAGIC) import_region_attributes(comb, &ip->idb_attrs);

    comb->src_dbip = const_cast<struct db_i *>(dbip);
    return 0;
}

int rt_comb_mat(struct rt_db_internal *op, const mat_t mat, const struct rt_db_internal *ip) {
    // Nothing to apply counts as success, and op is not even checked in that case.
    if (!op || !mat || zn_mat_is_identity(mat)) return 0;
    // The matrix is applied in place, so ip must be null or the same object as op.
    if (ip && op != ip) {
        zu_log(
            "rt_comb_mat:  verification of matching comb trees is unsupported - input comb must be "
            "the same as the output comb.\n");
        return 1;
    }
    RT_CK_DB_INTERNAL(op);
    struct rt_comb_internal *comb = static_cast<struct rt_comb_internal *>(op->idb_ptr);
    RT_CK_COMB(comb);
    if (comb->tree) comb_mat_leaf(comb->tree, mat);
    return 0;
}

}  // extern "C"
