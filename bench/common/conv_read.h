#pragma once
// The conversion readers' benchmarks: one reader, found by its filter name, reads a file into a
// fresh context per iteration, its log lines kept out of the output.

#include <benchmark/benchmark.h>
#include <conv/gcv.h>
#include <string.h>
#include <zu/log.h>

#include <string>
#include <vector>

namespace conv_bench {

inline int quiet(void *, void *) { return 0; }

inline void read_with(benchmark::State &state, const char *filter_name, const std::string &path,
                      std::vector<const char *> args) {
    zu_log_add_hook(quiet, nullptr);
    for (auto _ : state) {
        gcv_context ctx;
        gcv_context_init(&ctx);
        const gcv_filter *f = nullptr;
        const zu_ptbl *table = gcv_list_filters(&ctx);
        for (int64_t i = 0; i < table->count; ++i)
            if (strcmp(static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i))->name, filter_name) == 0)
                f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (!f) {
            state.SkipWithError("filter not found");
            break;
        }
        if (gcv_execute(&ctx, f, nullptr, args.size(), args.data(), path.c_str()) != 1)
            state.SkipWithError("read failed");
        gcv_context_destroy(&ctx);
    }
    zu_log_delete_hook(quiet, nullptr);
}

}  // namespace conv_bench
