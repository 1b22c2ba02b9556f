// The list text form of boolean trees: writing a tree as a nested Tcl list and reading it back.

#include <ctype.h>
#include <string.h>
#include <tracer/tree.h>
#include <zn/encdec.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

namespace {

// True when the next element written to vls needs a separating blank.
bool needs_separator(const struct zu_vls *vls) {
    // Opening braces at the end are skipped first, so the first element inside a new list gets no
    // blank: "u {" is judged by the blank before the brace. Text that is empty or holds nothing
    // but opening braces needs none either.
    const char *s = zu_vls_cstr(vls);
    size_t len = zu_vls_strlen(vls);
    while (len > 0 && s[len - 1] == '{') len--;
    if (len == 0) return false;
    const char last = s[len - 1];
    // A trailing blank already separates, unless a backslash escapes it and makes it part of the
    // previous element. The length test keeps s[len - 2] inside the text.
    if (isspace(static_cast<unsigned char>(last)) && (len < 2 || s[len - 2] != '\\')) return false;
    return true;
}

// Appends one element, preceded by a blank where needed. Null and empty elements become {} so that
// they still take up a position in the list. A name with a blank, such as a b, is written as {a b}
// and so stays one element.
void list_element(struct zu_vls *vls, const char *element) {
    if (needs_separator(vls)) zu_vls_putc(vls, ' ');
    if (!element || !*element) {
        zu_vls_strcat(vls, "{}");
        return;
    }
    bool special = false;
    for (const char *c = element; *c; c++) {
        if (isspace(static_cast<unsigned char>(*c)) || *c == '$' || *c == ';' || *c == '[') {
            special = true;
            break;
        }
    }
    if (!special || element[0] == '"' || element[0] == '{') {
        zu_vls_strcat(vls, element);
        return;
    }
    zu_vls_putc(vls, '{');
    zu_vls_strcat(vls, element);
    zu_vls_putc(vls, '}');
}

// Starts a nested list. The caller has to write the matching closing brace itself once the
// contents are done.
void list_open(struct zu_vls *vls) {
    if (needs_separator(vls)) zu_vls_putc(vls, ' ');
    zu_vls_putc(vls, '{');
}

// Appends the subtree in prefix order and returns its number of database leaves; an OP_NOP counts
// as 0. The union of leaves a and b gives "u {l a} {l b}" and returns 2. The braces around an
// operand are written here by the parent, so the outermost node has none.
int list_node(struct zu_vls *vls, const union tree *tp) {
    RT_CK_TREE(tp);
    const char *letter = nullptr;
    switch (tp->tr_op) {
        case OP_UNION:
            letter = "u";
            break;
        case OP_INTERSECT:
            letter = "n";
            break;
        case OP_SUBTRACT:
            letter = "-";
            break;
        case OP_XOR:
            letter = "^";
            break;
        case OP_NOT:
            letter = "!";
            break;
        case OP_UNARY_G:
            letter = "G";
            break;
        case OP_UNARY_X:
            letter = "X";
            break;
        case OP_NOP:
            list_element(vls, "N");
            return 0;
        case OP_DB_LEAF:
            list_element(vls, "l");
            list_element(vls, tp->tr_l.tl_name);
            if (tp->tr_l.tl_mat) {
                list_open(vls);
                zn_encode_mat(vls, tp->tr_l.tl_mat, 0);
                zu_vls_putc(vls, '}');
            }
            return 1;
        // Prepared leaves, OP_SOLID and OP_REGION, have no list form and end up here as well.
        default:
            zu_log("db_tree_list: bad op %d\n", tp->tr_op);
            zu_bomb("db_tree_list\n");
    }
    list_element(vls, letter);
    list_open(vls);
    int count = list_node(vls, tp->tr_b.tb_left);
    zu_vls_putc(vls, '}');
    // Unary operators keep their operand in tb_left, so tb_right must not be visited for them.
    if (tp->tr_op == OP_NOT || tp->tr_op == OP_UNARY_G || tp->tr_op == OP_UNARY_X) return count;
    list_open(vls);
    count += list_node(vls, tp->tr_b.tb_right);
    zu_vls_putc(vls, '}');
    return count;
}

// The memory is zeroed, and the parser relies on it: a leaf without a matrix keeps a null tl_mat,
// and a unary node keeps a null tb_right.
union tree *new_node(int op) {
    union tree *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_op = op;
    return tp;
}

// Declared ahead because parse_elements and parse_node call each other, one round per nesting
// level.
union tree *parse_node(struct zu_vls *vls, const char *str);

// Builds the database leaf of an "l" node from its name and optional matrix elements.
union tree *parse_leaf(struct zu_vls *vls, int argc, char **argv) {
    union tree *tp = new_node(OP_DB_LEAF);
    // The node needs its own copy of the name, since parse_node releases argv as soon as the node
    // is built.
    tp->tr_l.tl_name = zu_strdupm(argv[1], "tl_name");
    if (argc == 3) {
        mat_t m;
        // A matrix that cannot be used does not fail the parse. Fewer than 16 decoded values, or a
        // matrix rejected by zn_mat_ck, leaves a message in vls and a leaf with a null tl_mat.
        if (zn_decode_mat(m, argv[2]) < 16) {
            zu_vls_printf(vls, "db_tree_parse: unable to parse matrix '%s' using identity\n",
                          argv[2]);
        } else if (zn_mat_is_identity(m)) {
            // The identity is the absence of a matrix.
        } else if (zn_mat_ck("db_tree_parse", m) < 0) {
            zu_vls_printf(
                vls,
                "db_tree_parse: matrix '%s', does not preserve axis perpendicularity, using "
                "identity\n",
                argv[2]);
        } else {
            tp->tr_l.tl_mat = zn_mat_dup(m);
        }
    }
    return tp;
}

// Turns the split elements of one node into a tree. Each failure found here appends a message to
// vls and returns null, which the callers pass upwards, so one bad operand rejects the whole text.
union tree *parse_elements(struct zu_vls *vls, const char *str, int argc, char **argv) {
    if (argc < 1 || argc > 3) {
        zu_vls_printf(vls, "db_tree_parse: tree node does not have 1, 2 or 3 elements: %s\n", str);
        return nullptr;
    }
    if (strlen(argv[0]) != 1) {
        zu_vls_printf(vls, "db_tree_parse() operator is not single character: %s\n", argv[0]);
        return nullptr;
    }

    // Stays 0 when the operator is not one of the three binary ones mapped below; the unary
    // operators and leaves are then told apart by their letter.
    int kind = 0;
    switch (db_str2op(argv[0])) {
        case DB_OP_SUBTRACT:
            kind = OP_SUBTRACT;
            break;
        case DB_OP_INTERSECT:
            kind = OP_INTERSECT;
            break;
        case DB_OP_UNION:
            kind = OP_UNION;
            break;
        default:
            break;
    }
    if (kind) {
        if (argc != 3) {
            zu_vls_printf(vls,
                          "db_tree_parse: binary operator %s has insufficient operands in %s\n",
                          argv[0], str);
            return nullptr;
        }
        union tree *left = parse_node(vls, argv[1]);
        if (!left) return nullptr;
        union tree *right = parse_node(vls, argv[2]);
        if (!right) {
            // Nothing else refers to the left subtree yet, so it has to be freed here. The parent
            // node is created after both operands have parsed, which means no half-filled node
            // needs cleaning up.
            db_free_tree(left);
            return nullptr;
        }
        union tree *tp = new_node(kind);
        tp->tr_b.tb_left = left;
        tp->tr_b.tb_right = right;
        return tp;
    }

    switch (argv[0][0]) {
        case 'l':
            // A leaf must name its member; without one there is nothing to refer to.
            if (argc < 2) {
                zu_vls_printf(vls, "db_tree_parse: leaf has no member name in %s\n", str);
                return nullptr;
            }
            return parse_leaf(vls, argc, argv);
        case 'N':
            return new_node(OP_NOP);
        case '!':
        case 'G':
        case 'X': {
            if (argc < 2) {
                zu_vls_printf(vls,
                              "db_tree_parse: unary operator %s has insufficient operands in %s\n",
                              argv[0], str);
                return nullptr;
            }
            union tree *operand = parse_node(vls, argv[1]);
            if (!operand) return nullptr;
            const int unary = argv[0][0] == '!'   ? OP_NOT
                              : argv[0][0] == 'G' ? OP_UNARY_G
                                                  : OP_UNARY_X;
            union tree *tp = new_node(unary);
            tp->tr_b.tb_left = operand;
            return tp;
        }
        default:
            zu_vls_printf(vls, "db_tree_parse: unable to interpret operator '%s'\n", argv[0]);
            return nullptr;
    }
}

// Splits one nesting level and leaves the operands as text: "u {l a} {l b}" becomes u, l a and l
// b, and the last two come back here as strings of their own.
union tree *parse_node(struct zu_vls *vls, const char *str) {
    while (*str && isspace(static_cast<unsigned char>(*str))) str++;
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(str, &argc, &argv) != 0) return nullptr;
    union tree *tp = parse_elements(vls, str, argc, argv);
    // Released only now because the operands are parsed directly from the argv strings.
    zu_free(argv, "argv");
    return tp;
}

}  // namespace

extern "C" {

// Appends to whatever vls already holds. A result of 0 does not by itself mean missing arguments,
// since a lone OP_NOP is written as N and also returns 0.
int db_tree_list(struct zu_vls *vls, const union tree *tp) {
    if (!vls || !tp) return 0;
    return list_node(vls, tp);
}

// The caller owns the returned tree and releases it with db_free_tree. Messages are appended to
// vls, and text may be there even on success, for example when a matrix was replaced by the
// identity.
union tree *db_tree_parse(struct zu_vls *vls, const char *str) {
    if (!str) return nullptr;
    return parse_node(vls, str);
}

}  // extern "C"
