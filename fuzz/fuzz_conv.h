#pragma once
// Shared piece of the conversion fuzz programs: one reader run by its filter name on the input
// written to a file, in a fresh conversion context.

#include <conv/gcv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_input.h"

namespace fuzz {

// Runs the reader named filter_name on the file at path in a fresh context.
inline void run_filter(const char *filter_name, const char *path, const std::vector<const char *> &args) {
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

inline void convert(const char *filter_name, const char *tag, const uint8_t *data, size_t size,
                    const std::vector<const char *> &args) {
    silence_log();
    const char *path = write_input(tag, data, size);
    if (!path) return;
    run_filter(filter_name, path, args);
}

// Readers that tell formats by the file's extension: the bytes are written as "input.<ext>" in
// the program's private folder and read from there.
inline void convert_as(const char *filter_name, const char *tag, const char *ext, const uint8_t *data, size_t size) {
    silence_log();
    const std::string path = private_folder(tag) + "/input." + ext;
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return;
    const bool ok = size == 0 || fwrite(data, 1, size, fp) == size;
    if (fclose(fp) != 0 || !ok) return;
    run_filter(filter_name, path.c_str(), {});
}

}  // namespace fuzz
