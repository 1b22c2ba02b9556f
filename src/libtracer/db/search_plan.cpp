// Search expressions: the option table, the parse of a word list into a plan and its structure
// passes, and the operators.

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <tracer/db.h>
#include <tracer/search.h>
#include <zn/vmath.h>
#include <zn/persp.h>
#include <zu/argv.h>
#include <zu/path.h>
#include <zu/str.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "search_private.h"

namespace {

typedef int (*create_fn)(const char *arg, char ***cursor, int unused, db_plan_t **out,
                         int *has_output, struct zu_ptbl *tbl, const search_exec_binding &ex,
                         int engine);

struct db_search_option {
    const char *name;
    int kind;
    create_fn create;
    int form;
};

// Primaries' evaluation operations live in search_primaries.cpp.
}  // namespace

// Evaluation operations of the primaries (search_primaries.cpp).
int search_eval_name(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_path(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_regex(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_type(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_attr(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_stdattr(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_param(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_size(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_depth(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_mindepth(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_maxdepth(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_bool(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_nnodes(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_matrix(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_print(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_exec(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_above(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);
int search_eval_below(db_plan_t *, db_search_state *, struct db_i *, struct zu_ptbl *);

namespace {

// The marker that parenthesis nodes carry in place of an operation; they never run.
const db_plan_eval_t kParenMarker = reinterpret_cast<db_plan_eval_t>(static_cast<intptr_t>(-1));

int eval_expr(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *results) {
    return search_eval_list(plan->p_data[0], st, dbip, results);
}

int eval_or(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *results) {
    int state = 0;
    db_plan_t *p;
    for (p = plan->p_data[0]; p && (state = p->eval(p, st, dbip, results)); p = p->next) {
    }
    if (p == nullptr) return 1;
    for (p = plan->p_data[1]; p && (state = p->eval(p, st, dbip, results)); p = p->next) {
    }
    st->match = (state > 0) ? 1 : 0;
    return state;
}

int eval_not(db_plan_t *plan, db_search_state *st, struct db_i *dbip, struct zu_ptbl *results) {
    if (!plan->has_operand) return 1;
    int state = 0;
    db_plan_t *p;
    for (p = plan->p_data[0]; p && (state = p->eval(p, st, dbip, results)); p = p->next) {
    }
    (void)state;
    if (p == nullptr) {
        st->match = 0;
        return 0;
    }
    st->match = 1;
    return 1;
}

db_plan_t *new_node(int kind, db_plan_eval_t eval, struct zu_ptbl *tbl, int engine) {
    db_plan_t *n = static_cast<db_plan_t *>(zu_calloc(1, sizeof(db_plan_t), "db_plan_t"));
    n->kind = kind;
    n->eval = eval;
    n->cache_bit = -1;
    n->depth_min = 0;
    n->depth_max = INT_MAX;
    n->plantbl = tbl;
    n->engine = engine;
    MAT_IDN(n->mat);
    if (tbl) zu_ptbl_ins_unique(tbl, n);
    return n;
}

#define CREATE_ARGS                                                                         \
    const char *arg, char ***cursor, int unused, db_plan_t **out, int *has_output,         \
        struct zu_ptbl *tbl, const search_exec_binding &ex, int engine

// A node whose argument is kept as the word itself.
#define SIMPLE_WORD_CREATE(fname, KIND, EVAL)                    \
    int fname(CREATE_ARGS) {                                     \
        (void)cursor, (void)unused, (void)has_output, (void)ex;  \
        db_plan_t *n = new_node(KIND, EVAL, tbl, engine);        \
        n->c_data = const_cast<char *>(arg);                     \
        *out = n;                                                \
        return 0;                                                \
    }

SIMPLE_WORD_CREATE(c_name, PLAN_NAME, search_eval_name)
SIMPLE_WORD_CREATE(c_iname, PLAN_INAME, search_eval_name)
SIMPLE_WORD_CREATE(c_path, PLAN_PATH, search_eval_path)
SIMPLE_WORD_CREATE(c_type, PLAN_TYPE, search_eval_type)
SIMPLE_WORD_CREATE(c_attr, PLAN_ATTR, search_eval_attr)
SIMPLE_WORD_CREATE(c_param, PLAN_PARAM, search_eval_param)
SIMPLE_WORD_CREATE(c_size, PLAN_SIZE, search_eval_size)
SIMPLE_WORD_CREATE(c_depth, PLAN_DEPTH, search_eval_depth)
SIMPLE_WORD_CREATE(c_nnodes, PLAN_NNODES, search_eval_nnodes)

// A node without argument.
#define NO_ARG_CREATE(fname, KIND, EVAL)                                                 \
    int fname(CREATE_ARGS) {                                                             \
        (void)arg, (void)cursor, (void)unused, (void)has_output, (void)ex;               \
        *out = new_node(KIND, EVAL, tbl, engine);                                        \
        return 0;                                                                        \
    }

NO_ARG_CREATE(c_above, PLAN_ABOVE, search_eval_above)
NO_ARG_CREATE(c_below, PLAN_BELOW, search_eval_below)
NO_ARG_CREATE(c_not, PLAN_NOT, eval_not)
NO_ARG_CREATE(c_or, PLAN_OR, eval_or)
NO_ARG_CREATE(c_stdattr, PLAN_STDATTR, search_eval_stdattr)
NO_ARG_CREATE(c_openparen, PLAN_OPEN_PAREN, kParenMarker)
NO_ARG_CREATE(c_closeparen, PLAN_CLOSE_PAREN, kParenMarker)

int c_print(CREATE_ARGS) {
    (void)arg, (void)cursor, (void)unused, (void)ex;
    *has_output = 1;
    *out = new_node(PLAN_PRINT, search_eval_print, tbl, engine);
    return 0;
}

int c_mindepth(CREATE_ARGS) {
    (void)cursor, (void)unused, (void)has_output, (void)ex;
    db_plan_t *n = new_node(PLAN_MINDEPTH, search_eval_mindepth, tbl, engine);
    n->i_data = atoi(arg);
    *out = n;
    return 0;
}

int c_maxdepth(CREATE_ARGS) {
    (void)cursor, (void)unused, (void)has_output, (void)ex;
    db_plan_t *n = new_node(PLAN_MAXDEPTH, search_eval_maxdepth, tbl, engine);
    n->i_data = atoi(arg);
    *out = n;
    return 0;
}

int c_bool(CREATE_ARGS) {
    (void)cursor, (void)unused, (void)has_output, (void)ex;
    db_plan_t *n = new_node(PLAN_BOOL, search_eval_bool, tbl, engine);
    if (zu_path_match(arg, "-", 0) == 0)
        n->i_data = 4;
    else if (zu_path_match(arg, "+", 0) == 0)
        n->i_data = 3;
    else if (zu_path_match(arg, "u", 0) == 0 || zu_path_match(arg, "U", 0) == 0)
        n->i_data = 2;
    else
        n->i_data = 0;
    *out = n;
    return 0;
}

int c_matrix(CREATE_ARGS) {
    (void)cursor, (void)unused, (void)has_output, (void)ex;
    db_plan_t *n = new_node(PLAN_MATRIX, search_eval_matrix, tbl, engine);
    const char *av[1] = {arg};
    mat_t m;
    MAT_IDN(m);
    if (zn_opt_mat(nullptr, 1, av, m) == 1) MAT_COPY(n->mat, m);
    n->c_data = const_cast<char *>(arg);
    *out = n;
    return 0;
}

int regex_create(CREATE_ARGS, int kind, bool fold) {
    (void)cursor, (void)unused, (void)has_output, (void)ex;
    re2::RE2 *re = search_regex_compile(arg, fold);
    if (!re) {
        zu_log("ERROR: regular expression failed to compile: %s\n", arg);
        return 1;
    }
    db_plan_t *n = new_node(kind, search_eval_regex, tbl, engine);
    n->c_data = const_cast<char *>(arg);
    if (engine == SEARCH_ENGINE_OLD) {
        // The older engine compiles again at each evaluation; this only checks the text.
        search_regex_free(re);
    } else {
        n->regex = re;
    }
    *out = n;
    return 0;
}

int c_regex(CREATE_ARGS) {
    return regex_create(arg, cursor, unused, out, has_output, tbl, ex, engine, PLAN_REGEX, false);
}
int c_iregex(CREATE_ARGS) {
    return regex_create(arg, cursor, unused, out, has_output, tbl, ex, engine, PLAN_IREGEX, true);
}

void free_exec_words(char **argv, int argc, int *holes) {
    for (int i = 0; i < argc; i++) zu_free(argv[i], "e_argv[i]");
    if (argv) zu_free(argv, "e_argv");
    if (holes) zu_free(holes, "e_holes");
}

int c_exec(CREATE_ARGS) {
    (void)arg, (void)unused;
    char **argv = nullptr;
    int argc = 0;
    int *holes = nullptr;
    int nholes = 0;
    char **w = *cursor;
    for (; *w; w++) {
        if (strcmp(*w, ";") == 0) break;
        argv = static_cast<char **>(zu_realloc(argv, sizeof(char *) * (argc + 1), "e_argv"));
        argv[argc] = zu_strdupm(*w, "e_argv arg");
        if (strstr(*w, "{}")) {
            holes = static_cast<int *>(zu_realloc(holes, sizeof(int) * (nholes + 1), "e_holes"));
            holes[nholes++] = argc;
        }
        argc++;
    }
    if (*w == nullptr) {
        free_exec_words(argv, argc, holes);
        zu_log("expected ; at the end of -exec's argument list\n");
        *cursor = w;
        return 1;
    }
    *cursor = w + 1;
    db_plan_t *n = new_node(PLAN_EXEC, search_eval_exec, tbl, engine);
    n->e_argv = argv;
    n->e_argc = argc;
    n->e_holes = holes;
    n->e_nholes = nholes;
    n->ex = ex;
    *has_output = 1;
    *out = n;
    return 0;
}

// Sorted by option text in strcmp order.
const db_search_option db_search_option_table[] = {
    {"!", PLAN_NOT, c_not, SEARCH_ARG_NONE},
    {"(", PLAN_OPEN_PAREN, c_openparen, SEARCH_ARG_NONE},
    {")", PLAN_CLOSE_PAREN, c_closeparen, SEARCH_ARG_NONE},
    {"-a", PLAN_AND, nullptr, SEARCH_ARG_IGNORED},
    {"-ab", PLAN_ABOVE, c_above, SEARCH_ARG_NONE},
    {"-above", PLAN_ABOVE, c_above, SEARCH_ARG_NONE},
    {"-and", PLAN_AND, nullptr, SEARCH_ARG_IGNORED},
    {"-attr", PLAN_ATTR, c_attr, SEARCH_ARG_ONE},
    {"-below", PLAN_BELOW, c_below, SEARCH_ARG_NONE},
    {"-bl", PLAN_BELOW, c_below, SEARCH_ARG_NONE},
    {"-bool", PLAN_BOOL, c_bool, SEARCH_ARG_ONE},
    {"-depth", PLAN_DEPTH, c_depth, SEARCH_ARG_ONE},
    {"-exec", PLAN_EXEC, c_exec, SEARCH_ARG_LIST},
    {"-iname", PLAN_INAME, c_iname, SEARCH_ARG_ONE},
    {"-iregex", PLAN_IREGEX, c_iregex, SEARCH_ARG_ONE},
    {"-matrix", PLAN_MATRIX, c_matrix, SEARCH_ARG_ONE},
    {"-maxdepth", PLAN_MAXDEPTH, c_maxdepth, SEARCH_ARG_ONE},
    {"-mindepth", PLAN_MINDEPTH, c_mindepth, SEARCH_ARG_ONE},
    {"-name", PLAN_NAME, c_name, SEARCH_ARG_ONE},
    {"-nnodes", PLAN_NNODES, c_nnodes, SEARCH_ARG_ONE},
    {"-not", PLAN_NOT, c_not, SEARCH_ARG_NONE},
    {"-o", PLAN_OR, c_or, SEARCH_ARG_NONE},
    {"-or", PLAN_OR, c_or, SEARCH_ARG_NONE},
    {"-param", PLAN_PARAM, c_param, SEARCH_ARG_ONE},
    {"-path", PLAN_PATH, c_path, SEARCH_ARG_ONE},
    {"-print", PLAN_PRINT, c_print, SEARCH_ARG_NONE},
    {"-regex", PLAN_REGEX, c_regex, SEARCH_ARG_ONE},
    {"-size", PLAN_SIZE, c_size, SEARCH_ARG_ONE},
    {"-stdattr", PLAN_STDATTR, c_stdattr, SEARCH_ARG_NONE},
    {"-type", PLAN_TYPE, c_type, SEARCH_ARG_ONE},
};
const size_t kOptionCount = sizeof(db_search_option_table) / sizeof(db_search_option_table[0]);

int option_compare(const void *key, const void *row) {
    return strcmp(static_cast<const char *>(key), static_cast<const db_search_option *>(row)->name);
}

// ---- list helpers

std::vector<db_plan_t *> to_vec(db_plan_t *list) {
    std::vector<db_plan_t *> v;
    for (db_plan_t *p = list; p; p = p->next) v.push_back(p);
    return v;
}

db_plan_t *to_list(const std::vector<db_plan_t *> &v) {
    for (size_t i = 0; i < v.size(); i++) v[i]->next = (i + 1 < v.size()) ? v[i + 1] : nullptr;
    return v.empty() ? nullptr : v[0];
}

bool is_operator_with_operand(const db_plan_t *n) {
    return (n->kind == PLAN_ABOVE || n->kind == PLAN_BELOW || n->kind == PLAN_NOT) &&
           n->has_operand;
}

typedef bool (*pass_fn)(std::vector<db_plan_t *> &v);

bool run_pass_inside(db_plan_t *n, pass_fn pass);

// Applies pass to the operand list of every expression reachable from v without entering the
// operands of other kinds.
bool descend(std::vector<db_plan_t *> &v, pass_fn pass) {
    for (db_plan_t *n : v)
        if (!run_pass_inside(n, pass)) return false;
    return true;
}

bool run_pass_inside(db_plan_t *n, pass_fn pass) {
    if (n->kind == PLAN_EXPR) {
        std::vector<db_plan_t *> sub = to_vec(n->p_data[0]);
        if (!pass(sub)) return false;
        n->p_data[0] = to_list(sub);
        return true;
    }
    if (is_operator_with_operand(n)) {
        for (db_plan_t *p = n->p_data[0]; p; p = p->next)
            if (!run_pass_inside(p, pass)) return false;
    }
    return true;
}

// Parentheses: a "(" takes the nodes up to its ")" as an expression.
bool paren_collect(const std::vector<db_plan_t *> &in, size_t *i, bool inner,
                   std::vector<db_plan_t *> &out) {
    while (*i < in.size()) {
        db_plan_t *n = in[(*i)++];
        if (n->kind == PLAN_OPEN_PAREN) {
            std::vector<db_plan_t *> sub;
            if (!paren_collect(in, i, true, sub)) return false;
            if (sub.empty()) {
                zu_log("(): empty inner expression");
                return false;
            }
            n->kind = PLAN_EXPR;
            n->eval = eval_expr;
            n->p_data[0] = to_list(sub);
            out.push_back(n);
        } else if (n->kind == PLAN_CLOSE_PAREN) {
            if (inner) return true;
            zu_log("): no beginning '('");
            return false;
        } else {
            out.push_back(n);
        }
    }
    if (inner) {
        zu_log("(: missing closing ')'\n");
        return false;
    }
    return true;
}

bool pass_parens(std::vector<db_plan_t *> &v) {
    std::vector<db_plan_t *> out;
    size_t i = 0;
    if (!paren_collect(v, &i, false, out)) return false;
    v.swap(out);
    return true;
}

// -above and -below: each takes the single node after it, right to left so that a chain nests.
bool pass_take_next(std::vector<db_plan_t *> &v, int kind, const char *none_msg,
                    const char *or_msg) {
    for (size_t k = v.size(); k-- > 0;) {
        db_plan_t *n = v[k];
        if (n->kind != kind || n->has_operand) continue;
        if (k + 1 >= v.size()) {
            zu_log("%s", none_msg);
            return false;
        }
        db_plan_t *next = v[k + 1];
        if (next->kind == PLAN_OR) {
            zu_log("%s", or_msg);
            return false;
        }
        next->next = nullptr;
        n->p_data[0] = next;
        n->has_operand = 1;
        v.erase(v.begin() + (long)k + 1);
    }
    return true;
}

bool pass_above(std::vector<db_plan_t *> &v) {
    if (!pass_take_next(v, PLAN_ABOVE, "-above: no following expression",
                        "-above: nothing between -above and -o"))
        return false;
    return descend(v, pass_above);
}

bool pass_below(std::vector<db_plan_t *> &v) {
    if (!pass_take_next(v, PLAN_BELOW, "-below: no following expression",
                        "-below: nothing between -below and -o"))
        return false;
    return descend(v, pass_below);
}

// "!": a run of them takes the next node; an even run cancels.
bool pass_not(std::vector<db_plan_t *> &v) {
    std::vector<db_plan_t *> out;
    for (size_t i = 0; i < v.size();) {
        db_plan_t *n = v[i];
        if (n->kind != PLAN_NOT || n->has_operand) {
            out.push_back(n);
            i++;
            continue;
        }
        size_t j = i;
        while (j < v.size() && v[j]->kind == PLAN_NOT && !v[j]->has_operand) j++;
        if (j >= v.size()) {
            zu_log("!: no following expression");
            return false;
        }
        if (v[j]->kind == PLAN_OR) {
            zu_log("!: nothing between ! and -o");
            return false;
        }
        db_plan_t *operand = v[j];
        operand->next = nullptr;
        if ((j - i) % 2 == 0) {
            out.push_back(operand);
        } else {
            n->p_data[0] = operand;
            n->has_operand = 1;
            out.push_back(n);
        }
        i = j + 1;
    }
    v.swap(out);
    return descend(v, pass_not);
}

// -o: what stands before the first -o is its left operand, the rest (grouped again) its right.
bool or_group(std::vector<db_plan_t *> &v) {
    size_t k = 0;
    while (k < v.size() && v[k]->kind != PLAN_OR) k++;
    if (k == v.size()) return true;
    if (k == 0) {
        zu_log("-o: no expression before -o");
        return false;
    }
    if (k + 1 >= v.size()) {
        zu_log("-o: no expression after -o");
        return false;
    }
    db_plan_t *orn = v[k];
    std::vector<db_plan_t *> left(v.begin(), v.begin() + (long)k);
    std::vector<db_plan_t *> right(v.begin() + (long)k + 1, v.end());
    if (!or_group(right)) return false;
    orn->p_data[0] = to_list(left);
    orn->p_data[1] = to_list(right);
    orn->has_operand = 1;
    v.assign(1, orn);
    return true;
}

bool pass_or_inside(db_plan_t *n);

bool pass_or(std::vector<db_plan_t *> &v) {
    for (db_plan_t *n : v)
        if (!pass_or_inside(n)) return false;
    return or_group(v);
}

bool pass_or_inside(db_plan_t *n) { return run_pass_inside(n, pass_or); }

void set_window(db_plan_t *n, int code, const char *value) {
    n->depth_min = 0;
    n->depth_max = INT_MAX;
    if (!value || !(value[0] >= '0' && value[0] <= '9')) return;
    long v = atol(value);
    if (v > INT_MAX) v = INT_MAX;
    int iv = (int)v;
    switch (code) {
        case 1: n->depth_min = iv; n->depth_max = iv; break;
        case 2: n->depth_min = (iv == INT_MAX) ? INT_MAX : iv + 1; break;
        case 3: n->depth_max = iv - 1; break;
        case 4: n->depth_min = iv; break;
        case 5: n->depth_max = iv; break;
        default: break;
    }
}

void free_node(db_plan_t *n) {
    if (n->kind == PLAN_EXEC) free_exec_words(n->e_argv, n->e_argc, n->e_holes);
    search_regex_free(n->regex);
    zu_free(n, "db_plan_t");
}

}  // namespace

int search_split_comparison(const char *word, struct zu_vls *name, struct zu_vls *value) {
    zu_vls_trunc(name, 0);
    zu_vls_trunc(value, 0);
    size_t len = strlen(word);
    size_t i = 0;
    for (; i < len; i++) {
        char c = word[i];
        if (c == '/' && i + 1 < len && (word[i + 1] == '=' || word[i + 1] == '<' || word[i + 1] == '>')) {
            i++;
            continue;
        }
        if (c == '<' || c == '=' || c == '>') break;
    }
    if (i >= len) {
        zu_vls_strcpy(name, word);
        return 0;
    }
    zu_vls_strncpy(name, word, i);
    char a = word[i];
    char b = (i + 1 < len) ? word[i + 1] : '\0';
    int code;
    size_t skip = 1;
    if ((a == '>' && b == '=') || (a == '=' && b == '>')) {
        code = 4;
        skip = 2;
    } else if ((a == '<' && b == '=') || (a == '=' && b == '<')) {
        code = 5;
        skip = 2;
    } else if (a == '=') {
        code = 1;
    } else if (a == '>') {
        code = 2;
    } else {
        code = 3;
    }
    zu_vls_strcpy(value, word + i + skip);
    return code;
}

int search_eval_list(db_plan_t *list, db_search_state *st, struct db_i *dbip,
                     struct zu_ptbl *results) {
    int state = 1;
    for (db_plan_t *p = list; p; p = p->next) {
        state = p->eval(p, st, dbip, results);
        if (!state) {
            st->match = 0;
            return 0;
        }
    }
    return state;
}

int search_eval_top(db_plan_t *plan, db_search_state *st, struct db_i *dbip,
                    struct zu_ptbl *results) {
    st->match = 1;
    for (db_plan_t *p = plan; p; p = p->next) {
        if (!p->eval(p, st, dbip, results)) {
            st->match = 0;
            break;
        }
    }
    return st->match ? 1 : 0;
}

void search_plan_free(search_plan *sp) {
    if (sp->plantbl.l.magic == ZU_PTBL_MAGIC) {
        for (int64_t i = 0; i < sp->plantbl.count; i++)
            free_node(static_cast<db_plan_t *>(ZU_PTBL_GET(&sp->plantbl, i)));
        zu_ptbl_free(&sp->plantbl);
    }
    sp->plan = nullptr;
    if (sp->argv) zu_free(sp->argv, "plan argv");
    sp->argv = nullptr;
    if (sp->text) zu_free(sp->text, "search expression");
    sp->text = nullptr;
}

int search_plan_compile(search_plan *sp, const char *expr, int flags, int engine,
                        const search_exec_binding &ex) {
    zu_ptbl_init(&sp->plantbl, 64, "search plan table");
    if (!expr) expr = "";
    size_t len = strlen(expr);
    sp->text = zu_strdupm(expr, "search expression");
    sp->argv = static_cast<char **>(zu_calloc(len + 2, sizeof(char *), "plan argv"));
    zu_argv_from_string(sp->argv, len + 1, sp->text);

    struct zu_vls name = ZU_VLS_EMPTY;
    struct zu_vls value = ZU_VLS_EMPTY;
    std::vector<db_plan_t *> list;
    int has_output = 0;
    bool ok = true;
    char **w = sp->argv;
    while (ok && *w) {
        const char *word = *w;
        int code = search_split_comparison(word, &name, &value);
        const db_search_option *opt = static_cast<const db_search_option *>(
            bsearch(zu_vls_cstr(&name), db_search_option_table, kOptionCount,
                    sizeof(db_search_option), option_compare));
        if (!opt) {
            if (!(flags & DB_SEARCH_SILENT))
                zu_log("%s: unknown option passed to find_create\n", word);
            ok = false;
            break;
        }
        if ((opt->form & (SEARCH_ARG_ONE | SEARCH_ARG_LIST)) && w[1] == nullptr) {
            if (!(flags & DB_SEARCH_SILENT)) zu_log("%s: requires additional arguments\n", word);
            ok = false;
            break;
        }
        db_plan_t *node = nullptr;
        if (opt->form & SEARCH_ARG_IGNORED) {
            w++;
            continue;
        } else if (opt->form & SEARCH_ARG_NONE) {
            w++;
            if (opt->create(nullptr, nullptr, 0, &node, &has_output, &sp->plantbl, ex, engine))
                ok = false;
        } else if (opt->form & SEARCH_ARG_ONE) {
            const char *arg = w[1];
            w += 2;
            if (opt->create(arg, nullptr, 0, &node, &has_output, &sp->plantbl, ex, engine))
                ok = false;
        } else {
            w++;
            if (opt->create(nullptr, &w, 0, &node, &has_output, &sp->plantbl, ex, engine))
                ok = false;
        }
        if (!ok || !node) break;
        set_window(node, code, zu_vls_cstr(&value));
        if (engine == SEARCH_ENGINE_OLD && !list.empty() && list.back()->kind == node->kind) {
            if (node->kind == PLAN_ABOVE) {
                zu_log("Error - repeated -above node in plan.\n");
                ok = false;
                break;
            }
            if (node->kind == PLAN_BELOW) {
                zu_log("Error - repeated -below node in plan.\n");
                ok = false;
                break;
            }
        }
        list.push_back(node);
    }
    zu_vls_free(&name);
    zu_vls_free(&value);

    if (ok && !has_output) {
        db_plan_t *pr = nullptr;
        int dummy = 0;
        if (!list.empty()) {
            db_plan_t *op = nullptr, *cp = nullptr;
            c_openparen(nullptr, nullptr, 0, &op, &dummy, &sp->plantbl, ex, engine);
            c_closeparen(nullptr, nullptr, 0, &cp, &dummy, &sp->plantbl, ex, engine);
            list.insert(list.begin(), op);
            list.push_back(cp);
        }
        c_print(nullptr, nullptr, 0, &pr, &dummy, &sp->plantbl, ex, engine);
        list.push_back(pr);
    }
    if (ok) ok = pass_parens(list) && descend(list, pass_parens);
    if (ok) ok = pass_above(list);
    if (ok) ok = pass_below(list);
    if (ok) ok = pass_not(list);
    if (ok) ok = pass_or(list);
    if (!ok) {
        search_plan_free(sp);
        return -1;
    }
    sp->plan = to_list(list);
    return 0;
}
