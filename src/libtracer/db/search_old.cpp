// The older search engine: the same expression language, evaluated over the full table of
// paths without caches or depth pruning.

#include <vector>

#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/ls.h>
#include <tracer/search.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "search_private.h"

int db_search_old(struct zu_ptbl *results, int flags, const char *expr, int start_count,
                  struct directory **start, struct db_i *dbip, struct db_search_context *ctx) {
    search_exec_binding ex = {nullptr, nullptr, nullptr, nullptr, nullptr};
    if (ctx) {
        ex.old_callback = ctx->_e_callback;
        ex.old_data = ctx->_e_userdata;
    }
    search_plan sp;
    if (search_plan_compile(&sp, expr, flags, SEARCH_ENGINE_OLD, ex) != 0) return -1;
    if (!sp.plan) {
        search_plan_free(&sp);
        return -1;
    }
    if (!dbip) {
        search_plan_free(&sp);
        return -2;
    }
    RT_CK_DBI(dbip);

    // Start objects: the given ones, or the top-level objects in every mode.
    std::vector<struct directory *> starts;
    struct directory **tops = nullptr;
    if (start) {
        for (int k = 0; k < start_count; k++)
            if (search_usable(start[k], flags)) starts.push_back(start[k]);
    } else {
        int lsflags = LS_SEL_TOP | ((flags & DB_SEARCH_INCLUDE_HIDDEN) ? LS_SEL_HIDDEN : 0);
        size_t n = db_ls(dbip, lsflags, nullptr, &tops);
        for (size_t k = 0; k < n; k++)
            if (search_usable(tops[k], flags)) starts.push_back(tops[k]);
    }
    search_results_setup(results);

    int count = 0;
    if (flags & DB_SEARCH_NO_TREES) {
        for (struct directory *dp : starts) {
            db_full_path *fp = search_new_top_path(dp);
            db_search_state st = {};
            st.path = fp;
            st.flags = flags;
            if (search_eval_top(sp.plan, &st, dbip, results)) count++;
            search_free_path(fp);
        }
    } else {
        struct zu_ptbl *table = static_cast<struct zu_ptbl *>(
            zu_calloc(1, sizeof(struct zu_ptbl), "search container"));
        zu_ptbl_init(table, 64, "search container");
        for (struct directory *dp : starts) {
            db_full_path *top = search_new_top_path(dp);
            zu_ptbl_ins(table, top);
            search_functree(top, dbip, table, flags);
        }
        for (int64_t k = 0; k < table->count; k++) {
            db_search_state st = {};
            st.path = static_cast<db_full_path *>(ZU_PTBL_GET(table, k));
            st.path_table = table;
            st.flags = flags;
            if (search_eval_top(sp.plan, &st, dbip, results)) count++;
        }
        for (int64_t k = 0; k < table->count; k++)
            search_free_path(static_cast<db_full_path *>(ZU_PTBL_GET(table, k)));
        zu_ptbl_free(table);
        zu_free(table, "free search container");
    }

    if (tops) zu_free(tops, "free tops");
    search_plan_free(&sp);
    return count;
}
