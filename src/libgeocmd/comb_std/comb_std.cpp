// c (comb_std): creates a combination or region from a boolean expression with parentheses,
// in which intersection binds tighter than union and subtraction; with an option and only the
// name of an existing combination it turns it into a region or back.

#include <string.h>

#include <iterator>
#include <list>
#include <string>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

namespace {

enum TokenKind : unsigned short {
    TOK_NULL = 0,
    TOK_LPAREN = 1,
    TOK_RPAREN = 2,
    TOK_UNION = 3,
    TOK_INTERSECT = 4,
    TOK_SUBTRACT = 5,
    TOK_TREE = 6,
};

// One token; an operand owns its tree until the builder hands it on.
struct Token {
    unsigned short kind = TOK_NULL;
    union tree *tp = nullptr;
    explicit Token(unsigned short k, union tree *t = nullptr) : kind(k), tp(t) {}
    Token(const Token &) = delete;
    Token &operator=(const Token &) = delete;
    ~Token() {
        if (tp) db_free_tree(tp);
    }
};
using Tokens = std::list<Token>;

bool is_op(unsigned short k) { return k == TOK_UNION || k == TOK_INTERSECT || k == TOK_SUBTRACT; }

union tree *new_leaf(const std::string &name) {
    auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    tp->magic = RT_TREE_MAGIC;
    tp->tr_l.tl_op = OP_DB_LEAF;
    tp->tr_l.tl_name = zu_strdupm(name.c_str(), "tl_name");
    tp->tr_l.tl_mat = nullptr;
    return tp;
}

// The length of the operator sign at s: a whole UTF-8 sequence for a set sign, else one byte.
size_t sign_length(const char *s) {
    const unsigned char c = (unsigned char)*s;
    size_t n = 1;
    if (c >= 0xF0)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC0)
        n = 2;
    size_t have = 1;
    while (have < n && s[have] != '\0') ++have;
    return have;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether a word is an expression of its own rather than one name: a word such as "(a - b) u c",
// which a script passes whole, holds at least one operator sign standing between blanks (its
// parentheses aside). Its blanks then separate tokens; a word without one, such as "my part",
// stays a single name.
bool holds_expression(const char *word) {
    const char *p = word;
    while (*p) {
        while (is_blank(*p)) ++p;
        const char *start = p;
        while (*p && !is_blank(*p)) ++p;
        const char *first = start, *last = p;
        while (first < last && *first == '(') ++first;
        while (last > first && last[-1] == ')') --last;
        if (first < last && db_str2op(first) != DB_OP_NULL &&
            sign_length(first) == static_cast<size_t>(last - first))
            return true;
    }
    return false;
}

// Turns the words into tokens; false (with the report in the result) on an illegal operator.
bool tokenize(struct ged *gedp, int argc, const char *argv[], Tokens &tokens) {
    unsigned short last = TOK_LPAREN;
    for (int i = 0; i < argc; ++i) {
        const char *p = argv[i];
        const bool split = holds_expression(p);
        while (*p) {
            if (split && is_blank(*p)) {
                ++p;
                continue;
            }
            if (*p == '(') {
                tokens.emplace_back(TOK_LPAREN);
                last = TOK_LPAREN;
                ++p;
                continue;
            }
            if (*p == ')') {
                tokens.emplace_back(TOK_RPAREN);
                last = TOK_RPAREN;
                ++p;
                continue;
            }
            if (last == TOK_LPAREN || is_op(last)) {
                // An operand runs to the next parenthesis or the end of the word (or, in a word
                // of its own expression, to the next blank).
                size_t len = strcspn(p, "()");
                if (split) {
                    size_t n = 0;
                    while (n < len && !is_blank(p[n])) ++n;
                    len = n;
                }
                if (len == 0) {
                    zu_vls_printf(gedp->ged_result,
                                  "Cannot determine length of operand name: %s, aborting\n", p);
                    return false;
                }
                tokens.emplace_back(TOK_TREE, new_leaf(std::string(p, len)));
                last = TOK_TREE;
                p += len;
                continue;
            }
            switch (db_str2op(p)) {
                case DB_OP_INTERSECT:
                    last = TOK_INTERSECT;
                    break;
                case DB_OP_SUBTRACT:
                    last = TOK_SUBTRACT;
                    break;
                case DB_OP_UNION:
                    last = TOK_UNION;
                    break;
                default: {
                    const unsigned char c = (unsigned char)*p;
                    zu_vls_printf(gedp->ged_result, "Illegal operator: %c (0x%x), aborting\n", c,
                                  c);
                    return false;
                }
            }
            tokens.emplace_back(last);
            p += sign_length(p);
        }
    }
    return true;
}

// Checks parentheses, operator and operand counts and self references; false (with the
// reports and the abort line in the result) when the expression cannot be built.
bool check(struct ged *gedp, const char *comb_name, const Tokens &tokens) {
    if (tokens.empty()) {
        zu_vls_printf(gedp->ged_result, "ERROR: mismatch of operators and operands\n");
        zu_vls_printf(gedp->ged_result, "\t---------aborting!\n");
        return false;
    }
    long depth = 0;
    bool below_zero = false;
    size_t close_open = 0, open_close = 0, ops = 0, operands = 0;
    bool self_ref = false;
    unsigned short prev = TOK_NULL;
    for (const Token &t : tokens) {
        switch (t.kind) {
            case TOK_LPAREN:
                ++depth;
                if (prev == TOK_RPAREN) ++close_open;
                break;
            case TOK_RPAREN:
                if (--depth < 0) below_zero = true;
                if (prev == TOK_LPAREN) ++open_close;
                break;
            case TOK_UNION:
            case TOK_INTERSECT:
            case TOK_SUBTRACT:
                ++ops;
                break;
            case TOK_TREE:
                ++operands;
                if (zu_strcmp(t.tp->tr_l.tl_name, comb_name) == 0)
                    self_ref = true;
                else if (!db_lookup(gedp->dbip, t.tp->tr_l.tl_name, 0))
                    zu_vls_printf(gedp->ged_result, "WARNING: '%s' does not currently exist\n",
                                  t.tp->tr_l.tl_name);
                break;
        }
        prev = t.kind;
    }
    bool failed = false;
    auto report = [&](const char *msg) {
        zu_vls_printf(gedp->ged_result, "%s", msg);
        failed = true;
    };
    if (depth != 0 || below_zero) report("ERROR: unbalanced parenthesis\n");
    if (open_close) report("ERROR: empty parenthesis (missing expression)\n");
    if (close_open) report("ERROR: must have operator between ')('\n");
    if (ops + 1 != operands) report("ERROR: mismatch of operators and operands\n");
    if (self_ref) report("ERROR: combination cannot reference itself during initial creation\n");
    if (failed) zu_vls_printf(gedp->ged_result, "\t---------aborting!\n");
    return !failed;
}

// One pass that joins operand-operator-operand triples of the given operator kinds.
bool join_pass(Tokens &tokens, unsigned short k1, unsigned short k2) {
    bool changed = false;
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        if (it->kind != k1 && it->kind != k2) continue;
        if (it == tokens.begin()) continue;
        auto prev = std::prev(it);
        auto next = std::next(it);
        if (next == tokens.end() || prev->kind != TOK_TREE || next->kind != TOK_TREE) continue;
        auto *tp = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_b.tb_op = it->kind == TOK_INTERSECT ? OP_INTERSECT
                         : it->kind == TOK_UNION   ? OP_UNION
                                                   : OP_SUBTRACT;
        tp->tr_b.tb_left = prev->tp;
        tp->tr_b.tb_right = next->tp;
        prev->tp = nullptr;
        next->tp = tp;
        tokens.erase(prev);
        tokens.erase(it);
        it = next;
        changed = true;
    }
    return changed;
}

// Builds the tree of checked tokens; null when the tokens do not reduce to one operand (an
// operator beside a parenthesis where an operand belongs, which the counts do not catch).
union tree *build(Tokens &tokens) {
    while (tokens.size() > 1) {
        bool changed = join_pass(tokens, TOK_INTERSECT, TOK_INTERSECT);
        changed |= join_pass(tokens, TOK_UNION, TOK_SUBTRACT);
        for (auto it = tokens.begin(); it != tokens.end(); ++it) {
            if (it->kind != TOK_TREE || it == tokens.begin()) continue;
            auto prev = std::prev(it);
            auto next = std::next(it);
            if (next == tokens.end() || prev->kind != TOK_LPAREN || next->kind != TOK_RPAREN)
                continue;
            tokens.erase(prev);
            tokens.erase(next);
            changed = true;
        }
        if (!changed) return nullptr;
    }
    if (tokens.empty() || tokens.front().kind != TOK_TREE) return nullptr;
    union tree *tp = tokens.front().tp;
    tokens.front().tp = nullptr;
    tokens.clear();
    return tp;
}

// The next item number (the default moves on by one) and the default air code, material and
// line-of-sight.
void take_region_defaults(struct db_i *dbip, struct rt_comb_internal *comb) {
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DEFAULT);
    if (!wdbp) return;
    comb->region_id = wdbp->wdb_defaults[0]++;
    comb->aircode = wdbp->wdb_defaults[1];
    comb->DUVOmater = wdbp->wdb_defaults[2];
    comb->los = wdbp->wdb_defaults[3];
}

// The region flag of an existing combination set (with the next item number and the region
// defaults) or cleared.
int convert(struct ged *gedp, const char *name, bool region) {
    struct db_i *dbip = gedp->dbip;
    struct directory *dp = db_lookup(dbip, name, 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", name);
        return GED_OK;
    }
    if (!(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(gedp->ged_result, "%s is not a combination\n", name);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (!region) {
        comb->region_flag = 0;
    } else {
        if (!comb->region_flag) take_region_defaults(dbip, comb);
        comb->region_flag = 1;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

int create(struct ged *gedp, const char *name, bool region, int argc, const char *argv[]) {
    struct db_i *dbip = gedp->dbip;
    if (db_lookup(dbip, name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists.", name);
        return GED_ERROR;
    }
    Tokens tokens;
    if (!tokenize(gedp, argc, argv, tokens)) return GED_ERROR;
    if (!check(gedp, name, tokens)) return GED_ERROR;
    union tree *tp = build(tokens);
    if (!tp) {
        zu_vls_printf(gedp->ged_result, "ERROR: mismatch of operators and operands\n");
        zu_vls_printf(gedp->ged_result, "\t---------aborting!\n");
        return GED_ERROR;
    }

    auto *comb = static_cast<struct rt_comb_internal *>(
        zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(comb);
    comb->tree = tp;
    comb->region_flag = region ? 1 : 0;
    comb->region_id = -1;
    comb->aircode = comb->DUVOmater = comb->los = 0;
    comb->rgb_set = 0;
    comb->inherit = 0;
    if (region) {
        take_region_defaults(dbip, comb);
        zu_vls_printf(gedp->ged_result, "Creating region with attrs: region_id=%ld, ",
                      (long)comb->region_id);
        if (comb->aircode) zu_vls_printf(gedp->ged_result, "air=%ld, ", (long)comb->aircode);
        zu_vls_printf(gedp->ged_result, "los=%ld, material_id=%ld\n", (long)comb->los,
                      (long)comb->DUVOmater);
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern.idb_minor_type = ID_COMBINATION;
    intern.idb_functab = &OBJ[ID_COMBINATION];
    intern.idb_ptr = comb;

    unsigned char minor = ID_COMBINATION;
    const int flags = region ? (RT_DIR_COMB | RT_DIR_REGION) : RT_DIR_COMB;
    struct directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, flags, &minor);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", name);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

}  // namespace

int ged_comb_std_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "[-cr] comb_name <boolean_expr>";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc == 2) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    const char *cmd = argv[0];

    // The last of -c, -g and -r decides.
    int region = -1;
    zu_optind = 1;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "cgr?")) != -1) {
        switch (c) {
            case 'c':
            case 'g':
                region = 0;
                break;
            case 'r':
                region = 1;
                break;
            default:
                return _ged_edit_usage(gedp, cmd, usage, GED_OK);
        }
    }
    argc -= zu_optind;
    argv += zu_optind;
    if (argc < 1) return _ged_edit_usage(gedp, cmd, usage, GED_OK);
    if (region != -1 && argc == 1) return convert(gedp, argv[0], region == 1);
    return create(gedp, argv[0], region == 1, argc - 1, argv + 1);
}
