#pragma once
// The compiled form of search expressions, shared by the search engines.

#include <stdint.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/search.h>
#include <zn/defines.h>
#include <zu/ptbl.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Node kinds.
#define PLAN_ABOVE 1
#define PLAN_AND 2
#define PLAN_ATTR 3
#define PLAN_BELOW 4
#define PLAN_CLOSE_PAREN 5
#define PLAN_DEPTH 6
#define PLAN_EXEC 7
#define PLAN_EXPR 9
#define PLAN_INAME 11
#define PLAN_IREGEX 12
#define PLAN_MATRIX 14
#define PLAN_MAXDEPTH 15
#define PLAN_MINDEPTH 16
#define PLAN_NAME 17
#define PLAN_NNODES 18
#define PLAN_NOT 19
#define PLAN_OPEN_PAREN 21
#define PLAN_OR 22
#define PLAN_PATH 23
#define PLAN_PRINT 24
#define PLAN_REGEX 26
#define PLAN_SIZE 27
#define PLAN_STDATTR 28
#define PLAN_TYPE 29
#define PLAN_BOOL 30
#define PLAN_PARAM 31

// Argument forms of the option table.
#define SEARCH_ARG_IGNORED 1
#define SEARCH_ARG_NONE 2
#define SEARCH_ARG_ONE 4
#define SEARCH_ARG_LIST 8

struct db_plan_t;
namespace re2 {
class RE2;
}

// 128-bit identity of a path.
struct search_hash {
    uint64_t lo;
    uint64_t hi;
    bool operator==(const search_hash &o) const { return lo == o.lo && hi == o.hi; }
};
struct search_hash_fn {
    size_t operator()(const search_hash &h) const { return (size_t)(h.lo ^ (h.hi * 31)); }
};
typedef std::unordered_set<search_hash, search_hash_fn> search_hash_set;
typedef std::unordered_map<const db_plan_t *, search_hash_set> search_above_cache;
typedef std::unordered_set<const struct directory *> search_unique_set;

// What one evaluation sees of the path under test.
struct db_search_state {
    struct db_full_path *path;
    struct zu_ptbl *path_table;      // every walked path, or null
    search_unique_set *unique;       // entries already in the results, or null
    search_above_cache *above;       // -above answers by path hash, or null
    uint64_t hash[2];                // hash of path when above is set
    uint64_t below_mask;             // bits of the cached -below nodes true above path
    int mask_valid;
    int flags;
    int match;
};

typedef int (*db_plan_eval_t)(db_plan_t *plan, db_search_state *st, struct db_i *dbip,
                              struct zu_ptbl *results);

// Which engine a plan was compiled for.
enum search_engine { SEARCH_ENGINE_NEW = 0, SEARCH_ENGINE_OLD = 1 };

// The exec binding of a plan.
struct search_exec_binding {
    db_search_exec_t callback;          // db_search
    void *client1;
    void *client2;
    db_search_old_exec_t old_callback;  // db_search_old
    void *old_data;
};

// One compiled node; a list of nodes joined by next is an implicit "and".
struct db_plan_t {
    db_plan_t *next;
    db_plan_eval_t eval;
    int depth_min;
    int depth_max;
    int cache_bit;
    re2::RE2 *regex;
    mat_t mat;
    int kind;
    struct zu_ptbl *plantbl;
    db_plan_t *p_data[2];
    char *c_data;
    int i_data;
    search_exec_binding ex;
    char **e_argv;
    int e_argc;
    int *e_holes;
    int e_nholes;
    int engine;
    int has_operand;  // an operator node that received its operand
};

// Result of parsing an expression: the plan and what it holds on to.
struct search_plan {
    db_plan_t *plan = nullptr;
    struct zu_ptbl plantbl;
    char *text = nullptr;
    char **argv = nullptr;
};

// Splits word at its comparison operator; returns the comparison code 0..5.
int search_split_comparison(const char *word, struct zu_vls *name, struct zu_vls *value);
// Whether the last pair of avs whose name matches name_pat compares as asked with value.
int search_avs_compare(const char *name_pat, const char *value, int code, int text_cmp,
                       const struct zu_attribute_value_set *avs);

// Compiles expr for an engine into sp; 0, or -1 after freeing everything on a parse error.
int search_plan_compile(search_plan *sp, const char *expr, int flags, int engine,
                        const search_exec_binding &ex);
// Frees a compiled plan with its text and words.
void search_plan_free(search_plan *sp);
// Evaluates the plan's top-level list on st; 1 when the path matches.
int search_eval_top(db_plan_t *plan, db_search_state *st, struct db_i *dbip,
                    struct zu_ptbl *results);
// Evaluates a list; the value of its last node, 0 at the first false one.
int search_eval_list(db_plan_t *list, db_search_state *st, struct db_i *dbip,
                     struct zu_ptbl *results);

// Compiles the pattern of -regex (or, folding case, -iregex); null when it does not compile.
re2::RE2 *search_regex_compile(const char *pattern, bool fold);
// Whether the compiled pattern matches somewhere in text.
bool search_regex_match(const re2::RE2 *re, const std::string &text);
// Frees a compiled pattern; null is allowed.
void search_regex_free(re2::RE2 *re);

// Prepares results (when its magic is missing) for appending.
void search_results_setup(struct zu_ptbl *results);
// A new path record holding one element with the union operator.
struct db_full_path *search_new_top_path(struct directory *dp);
// Frees a path record made by the search.
void search_free_path(struct db_full_path *fp);
// Appends every path below path (a copy each) to table, in depth-first pre-order.
void search_functree(struct db_full_path *path, struct db_i *dbip, struct zu_ptbl *table,
                     int flags);
// Whether dp takes part under flags.
bool search_usable(const struct directory *dp, int flags);
