#pragma once
// Shared piece of the conversion fuzz programs: one reader run by its filter name on the input
// written to a file, in a fresh conversion context.

#include <conv/gcv.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz_input.h"

namespace fuzz {

inline void convert(const char *filter_name, const char *tag, const uint8_t *data, size_t size,
                    const std::vector<const char *> &args) {
    silence_log();
    const char *path = write_input(tag, data, size);
    if (!path) return;
    gcv_context ctx;
    gcv_context_init(&ctx);
    const zu_ptbl *table = gcv_list_filters(&ctx);
    const gcv_filter *filter = nullptr;
    for (int64_t i = 0; i < table->count; ++i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (strcmp(f->name, filter_name) == 0) filter = f;
    }
    if (!filter) abort();  // the plug-ins must be found beside the program
    gcv_execute(&ctx, filter, nullptr, args.size(), args.data(), path);
    gcv_context_destroy(&ctx);
}

}  // namespace fuzz
