// Printing boolean trees: the infix texts and node dump of the diagnostic printers, and the
// indented description used when combinations are described.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <tracer/fullpath.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <string>

namespace {

// The path text of the combined tree state of an OP_REGION leaf; empty when it has none.
std::string region_path_text(const union tree *tp) {
    // The text is copied into a std::string so that the zu_vls can be freed before returning. An
    // empty result matters to rt_pr_tree_str, which turns it into a null return.
    const struct combined_tree_state *ctsp = tp->tr_c.tc_ctsp;
    if (!ctsp) return std::string();
    RT_CK_CTS(ctsp);
    struct zu_vls path = ZU_VLS_EMPTY;
    db_path_to_vls(&path, &ctsp->cts_path);
    std::string text = zu_vls_cstr(&path);
    zu_vls_free(&path);
    return text;
}

// Name of the prepared solid of an OP_SOLID leaf.
const char *leaf_solid_name(const union tree *tp) {
    // The result is borrowed, either from the directory entry or from a literal, so callers must
    // not free it and must copy it if they hand it on.
    const struct soltab *stp = tp->tr_a.tu_stp;
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "_unnamed_";
}

// Every operator other than union and intersection comes out as '-'. Callers therefore have to
// deal with OP_XOR before coming here, or it would read as a subtraction. Intersection is '+'
// here, unlike the 'n' of the list form.
char op_letter(int op) {
    return op == OP_UNION ? 'u' : op == OP_INTERSECT ? '+' : '-';
}

// Matrix annotation of a member line; nothing for a member without a matrix.
void describe_matrix(struct zu_vls *vls, const fastf_t *m, double mm2local) {
    if (!m) return;
    // So small that the comparisons are practically exact; even tiny deviations from the identity
    // are printed.
    const double tol = 1e-77;
    // Any diagonal element other than 1 counts as a rotation here, so a stretch along one axis
    // also prints angles.
    const bool rotation =
        fabs(m[0] - 1.0) >= tol || fabs(m[5] - 1.0) >= tol || fabs(m[10] - 1.0) >= tol;
    const bool translation = fabs(m[3]) >= tol || fabs(m[7]) >= tol || fabs(m[11]) >= tol;
    const bool perspective = fabs(m[12]) >= tol || fabs(m[13]) >= tol || fabs(m[14]) >= tol;
    const bool scale = fabs(m[15]) >= tol;
    if (rotation) {
        vect_t x_axis = {m[0], m[1], m[2]};
        fastf_t az = 0.0, el = 0.0;
        zn_ae_vec(&az, &el, x_axis);
        zu_vls_printf(vls, " az=%g, el=%g, ", az, el);
    }
    // The offset sits in the last column, in millimetres. With mm2local at 1/25.4, a stored 25.4
    // prints as 1.
    if (translation)
        zu_vls_printf(vls, " [%g, %g, %g]", m[3] * mm2local, m[7] * mm2local, m[11] * mm2local);
    if (scale) zu_vls_printf(vls, " scale %g", 1.0 / m[15]);
    if (perspective) zu_vls_printf(vls, " Perspective=[%g, %g, %g]??", m[12], m[13], m[14]);
}

// Logs one line of the node dump: the node address, two blanks per level, then text. The text has
// to bring its own newline. A negative level is treated as 0, because the cast to size_t would
// otherwise yield a huge indent.
void pr_tree_line(const union tree *tp, int lvl, const char *text) {
    struct zu_vls line = ZU_VLS_EMPTY;
    zu_vls_printf(&line, "%p ", static_cast<const void *>(tp));
    zu_vls_spaces(&line, static_cast<size_t>(lvl > 0 ? lvl : 0) * 2);
    zu_vls_strcat(&line, text);
    // Passed as an argument and not as the format, since member names may contain percent signs.
    zu_log("%s", zu_vls_cstr(&line));
    zu_vls_free(&line);
}

}  // namespace

extern "C" {

// Appends the infix text of the tree by recursion. Operands are always put in parentheses, so a
// minus the union of b and c becomes " (a) - ( (b) u (c) ) ", outer blanks included. A null
// subtree prints a marker and does not stop the output.
void rt_pr_tree_vls(struct zu_vls *vls, const union tree *tp) {
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    if (!tp) {
        zu_vls_strcat(vls, "??NULL_tree??");
        return;
    }
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_SOLID:
            zu_vls_strcat(vls, leaf_solid_name(tp));
            return;
        case OP_REGION:
            zu_vls_strcat(vls, region_path_text(tp).c_str());
            return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
            zu_vls_strcat(vls, " (");
            rt_pr_tree_vls(vls, tp->tr_b.tb_left);
            zu_vls_printf(vls, ") %c (", op_letter(tp->tr_op));
            rt_pr_tree_vls(vls, tp->tr_b.tb_right);
            zu_vls_strcat(vls, ") ");
            return;
        // Kept apart from the other binary operators because op_letter has no letter for it.
        case OP_XOR:
            zu_vls_strcat(vls, " (");
            rt_pr_tree_vls(vls, tp->tr_b.tb_left);
            zu_vls_strcat(vls, ") ^ (");
            rt_pr_tree_vls(vls, tp->tr_b.tb_right);
            zu_vls_strcat(vls, ") ");
            return;
        case OP_NOP:
            zu_vls_strcat(vls, "NOP");
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            zu_vls_strcat(vls, tp->tr_op == OP_NOT       ? " !("
                               : tp->tr_op == OP_UNARY_G ? " guard("
                                                         : " xnop(");
            rt_pr_tree_vls(vls, tp->tr_b.tb_left);
            zu_vls_strcat(vls, ") ");
            return;
        case OP_DB_LEAF:
            zu_vls_strcat(vls, tp->tr_l.tl_name);
            return;
        // An unknown operator is logged and adds nothing to the text; the rest of the tree is
        // still printed.
        default:
            zu_log("rt_pr_tree_vls() Unknown op=x%x\n", static_cast<unsigned>(tp->tr_op));
            return;
    }
}

// Dumps the tree in prefix order, one line per node, with children one level deeper. Unlike
// rt_pr_tree_vls, it has no branch for a null tree, so callers must pass a real node.
void rt_pr_tree(const union tree *tp, int lvl) {
    RT_CK_TREE(tp);
    // Used just for short texts of bounded length, a pointer or a hex number. Lines holding a
    // solid or member name are built in a zu_vls, since names can be longer than this.
    char text[64];
    switch (tp->tr_op) {
        case OP_SOLID: {
            struct zu_vls line = ZU_VLS_EMPTY;
            zu_vls_printf(&line, "SOLID %s (bit %ld)\n", leaf_solid_name(tp),
                          tp->tr_a.tu_stp->st_bit);
            pr_tree_line(tp, lvl, zu_vls_cstr(&line));
            zu_vls_free(&line);
            return;
        }
        case OP_REGION: {
            snprintf(text, sizeof(text), "REGION ctsp=%p\n", (void *)tp->tr_c.tc_ctsp);
            pr_tree_line(tp, lvl, text);
            // Skipped without a state, because the printer checks the magic number of what it is
            // given.
            if (tp->tr_c.tc_ctsp) db_pr_combined_tree_state(tp->tr_c.tc_ctsp);
            return;
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            pr_tree_line(tp, lvl,
                         tp->tr_op == OP_UNION       ? "UNION\n"
                         : tp->tr_op == OP_INTERSECT ? "INTERSECT\n"
                         : tp->tr_op == OP_SUBTRACT  ? "MINUS\n"
                                                     : "XOR\n");
            rt_pr_tree(tp->tr_b.tb_left, lvl + 1);
            rt_pr_tree(tp->tr_b.tb_right, lvl + 1);
            return;
        case OP_NOT:
            pr_tree_line(tp, lvl, "NOT\n");
            rt_pr_tree(tp->tr_b.tb_left, lvl + 1);
            return;
        case OP_DB_LEAF: {
            struct zu_vls line = ZU_VLS_EMPTY;
            zu_vls_printf(&line, "DB_LEAF %s%s\n", tp->tr_l.tl_name ? tp->tr_l.tl_name : "",
                          tp->tr_l.tl_mat ? " (matrix)" : "");
            pr_tree_line(tp, lvl, zu_vls_cstr(&line));
            zu_vls_free(&line);
            return;
        }
        case OP_NOP:
            pr_tree_line(tp, lvl, "NOP\n");
            return;
        default:
            snprintf(text, sizeof(text), "Unknown op=x%x\n", static_cast<unsigned>(tp->tr_op));
            pr_tree_line(tp, lvl, text);
            return;
    }
}

// Returns the infix text as an allocated string that the caller must release with zu_free. The
// result is null for a region leaf without path text, so callers have to test for it. Parentheses
// appear only where an operand contains a blank: a union b, minus c, gives "(a u b) - c".
char *rt_pr_tree_str(const union tree *tp) {
    if (!tp) return zu_strdupm("NULL_ptr", "rt_pr_tree_str: return string");
    RT_CK_TREE(tp);
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            return zu_strdupm(tp->tr_l.tl_name ? tp->tr_l.tl_name : "",
                              "rt_pr_tree_str: return string");
        case OP_SOLID:
            return zu_strdupm(leaf_solid_name(tp), "rt_pr_tree_str: return string");
        case OP_REGION: {
            const std::string text = region_path_text(tp);
            return text.empty() ? nullptr : zu_strdupm(text.c_str(), "rt_pr_tree_str: return string");
        }
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT: {
            char *left = rt_pr_tree_str(tp->tr_b.tb_left);
            char *right = rt_pr_tree_str(tp->tr_b.tb_right);
            // A region leaf without a path gives no string; print it as empty.
            if (!left) left = zu_strdupm("", "rt_pr_tree_str: left string");
            if (!right) right = zu_strdupm("", "rt_pr_tree_str: right string");
            // A blank shows that the operand is itself an expression, since the formats below put
            // blanks around the operator. A leaf name that contains a blank is put in parentheses
            // too.
            const bool paren_left = strchr(left, ' ') != nullptr;
            const bool paren_right = strchr(right, ' ') != nullptr;
            const char *format = paren_left ? (paren_right ? "(%s) %c (%s)" : "(%s) %c %s")
                                            : (paren_right ? "%s %c (%s)" : "%s %c %s");
            // The widest format adds four parentheses, two blanks and the operator letter, and the
            // terminating null makes 8. A format with more characters needs a larger allowance, or
            // snprintf cuts the text short.
            const size_t size = strlen(left) + strlen(right) + 8;
            char *out = static_cast<char *>(zu_malloc(size, "rt_pr_tree_str: return string"));
            snprintf(out, size, format, left, op_letter(tp->tr_op), right);
            zu_free(left, "rt_pr_tree_str: left string");
            zu_free(right, "rt_pr_tree_str: right string");
            return out;
        }
        default:
            return zu_strdupm("Unknown:tr_op", "rt_pr_tree_str: return string");
    }
}

// Appends a description with one leaf per line. A nonzero indented says that the operator of the
// parent has just been written on this line, so the node continues there without indentation. The
// union of (a - b) and c at level 0 gives "u - a", then b indented by four blanks, then c by two.
// mm2local is merely handed down to the matrix text of the leaves.
void db_tree_describe(struct zu_vls *vls, const union tree *tp, int indented, int lvl,
                      double mm2local) {
    ZU_CK_MAGIC(vls, ZU_VLS_MAGIC, "zu_vls");
    if (!tp) {
        zu_vls_strcat(vls, "-empty-\n");
        return;
    }
    RT_CK_TREE(tp);
    // Two blanks per level match the width of an operator and its blank, which lines up the right
    // operand under the left one.
    const size_t indent = indented ? 0 : static_cast<size_t>(lvl > 0 ? lvl : 0) * 2;
    switch (tp->tr_op) {
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            zu_vls_spaces(vls, indent);
            if (tp->tr_op == OP_XOR) {
                zu_vls_strcat(vls, "^ ");
            } else {
                zu_vls_printf(vls, "%c ", op_letter(tp->tr_op));
            }
            // The left operand shares the line of the operator, while the right one starts a new
            // line. That works because each leaf, OP_NOP and empty subtree ends its own line.
            db_tree_describe(vls, tp->tr_b.tb_left, 1, lvl + 1, mm2local);
            db_tree_describe(vls, tp->tr_b.tb_right, 0, lvl + 1, mm2local);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            zu_vls_spaces(vls, indent);
            zu_vls_strcat(vls, tp->tr_op == OP_NOT ? "! " : tp->tr_op == OP_UNARY_G ? "G " : "X ");
            db_tree_describe(vls, tp->tr_b.tb_left, 1, lvl + 1, mm2local);
            return;
        case OP_NOP:
            zu_vls_spaces(vls, indent);
            zu_vls_strcat(vls, "NOP\n");
            return;
        case OP_DB_LEAF:
            zu_vls_spaces(vls, indent);
            zu_vls_strcat(vls, tp->tr_l.tl_name);
            describe_matrix(vls, tp->tr_l.tl_mat, mm2local);
            zu_vls_strcat(vls, "\n");
            return;
        // Only database trees can be described; prepared OP_SOLID and OP_REGION leaves end here,
        // although rt_pr_tree_vls accepts them.
        default:
            zu_log("db_tree_describe: bad op %d\n", tp->tr_op);
            zu_bomb("db_tree_describe\n");
    }
}

}  // extern "C"
