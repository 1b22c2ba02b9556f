// Fuzz target: arbitrary text through the tree-list reader and the two shader-text conversions,
// and the same bytes as a stored combination body.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/shader.h>
#include <tracer/tree.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

void fuzz_tree_text(const char *text) {
    struct zu_vls msg = ZU_VLS_EMPTY;
    union tree *tp = db_tree_parse(&msg, text);
    if (tp) {
        // Whatever was read can be listed, copied, printed and read again.
        struct zu_vls list = ZU_VLS_EMPTY;
        db_tree_list(&list, tp);
        union tree *again = db_tree_parse(&msg, zu_vls_cstr(&list));
        db_free_tree(again);
        union tree *copy = db_dup_subtree(tp);
        if (db_count_tree_nodes(copy, 0) != db_count_tree_nodes(tp, 0)) abort();
        db_free_tree(copy);
        char *infix = rt_pr_tree_str(tp);
        zu_free(infix, "fuzz infix");
        rt_pr_tree_vls(&list, tp);
        db_tree_describe(&list, tp, 0, 0, 1.0);
        zu_vls_free(&list);
        db_free_tree(tp);
    }
    zu_vls_free(&msg);
}

void fuzz_shader_text(const char *text) {
    struct zu_vls out = ZU_VLS_EMPTY;
    rt_shader_to_list(text, &out);
    struct zu_vls back = ZU_VLS_EMPTY;
    rt_shader_to_key_eq(zu_vls_cstr(&out), &back);
    zu_vls_trunc(&back, 0);
    rt_shader_to_key_eq(text, &back);
    zu_vls_free(&out);
    zu_vls_free(&back);
}

void fuzz_body(const uint8_t *data, size_t size) {
    struct db_i dbi;
    memset(&dbi, 0, sizeof(dbi));
    dbi.magic = DBI_MAGIC;
    std::vector<uint8_t> copy(data, data + size);  // exactly the body, so overreads are caught
    zu_external ext = {ZU_EXTERNAL_MAGIC, copy.size(), copy.empty() ? nullptr : copy.data()};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    if (rt_comb_import5(&ip, &ext, nullptr, &dbi) == 0) {
        // A body that was read can be written again.
        zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        rt_comb_export5(&out, &ip, 1.0, nullptr);
        zu_free_external(&out);
    }
    rt_db_free_internal(&ip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const std::string text(reinterpret_cast<const char *>(data), size);
    fuzz_tree_text(text.c_str());
    fuzz_shader_text(text.c_str());
    fuzz_body(data, size);
    return 0;
}
