// Asset Importer reader: the input written as .obj, .ply, .off or .x3d (by the first byte) and
// read by "Assetimport Reader", the X3D NURBS import included.

#include <dlfcn.h>
#include <stdio.h>

#include <string>

#include "fuzz_conv.h"

// Debian's assimp loses the part of its X3D node tree it has built when an import fails half-way
// (a malformed number list, say): its own memory, out of this reader's reach, so leaks inside
// libassimp are not counted. Leaks anywhere else still are. The library keeps no frame
// pointers, so allocations are traced by the slow unwinder, which sees through it.
extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions() {
    return "leak:libassimp.so\n";
}

// An allocation that cannot be made returns null, as the system's allocator does outside the
// sanitizer: libassimp's operator new then throws, and the library's import fails with its error,
// which the reader reports. Without this the sanitizer ends the run at the allocation instead.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() {
    return "fast_unwind_on_malloc=0:allocator_may_return_null=1";
}

// The conversion library closes its plug-ins, and with them libassimp, when the process ends,
// before the leak check runs: the library is held open so that the check still sees its frames
// by name and the suppression above applies.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    dlopen("libassimp.so.5", RTLD_NOW | RTLD_NODELETE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kinds[] = {"obj", "ply", "off", "x3d"};
    if (size == 0) return 0;
    fuzz::silence_log();
    const std::string path = fuzz::private_folder("fuzz_conv_assetimport") + "/input." + kinds[data[0] & 3];
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp) return 0;
    const bool ok = size == 1 || fwrite(data + 1, 1, size - 1, fp) == size - 1;
    if (fclose(fp) != 0 || !ok) return 0;
    gcv_context ctx;
    gcv_context_init(&ctx);
    const zu_ptbl *table = gcv_list_filters(&ctx);
    const gcv_filter *filter = nullptr;
    for (int64_t i = 0; i < table->count; ++i) {
        auto *f = static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i));
        if (strcmp(f->name, "Assetimport Reader") == 0) filter = f;
    }
    if (!filter) abort();  // the plug-ins must be found beside the program
    gcv_execute(&ctx, filter, nullptr, 0, nullptr, path.c_str());
    gcv_context_destroy(&ctx);
    return 0;
}
