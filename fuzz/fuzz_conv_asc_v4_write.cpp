// ASC writer: the input taken as a database file by "Zarvik Reader" (an older-format file is
// handed over as it is) and written out as an ASCII dump, in the v4 record form for such a file.

#include <conv/gcv.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fuzz_input.h"

namespace {

const gcv_filter *find(gcv_context *ctx, const char *name) {
    const zu_ptbl *table = gcv_list_filters(ctx);
    for (int64_t i = 0; i < table->count; ++i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (strcmp(f->name, name) == 0) return f;
    }
    abort();  // the plug-ins must be found beside the program
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const char *path = fuzz::write_input("fuzz_conv_asc_v4_write", data, size);
    if (!path) return 0;
    const std::string out = std::string(path) + ".asc";
    gcv_context ctx;
    gcv_context_init(&ctx);
    if (gcv_execute(&ctx, find(&ctx, "Zarvik Reader"), nullptr, 0, nullptr, path) == 1)
        gcv_execute(&ctx, find(&ctx, "ASC Writer"), nullptr, 0, nullptr, out.c_str());
    gcv_context_destroy(&ctx);
    remove(out.c_str());
    return 0;
}
