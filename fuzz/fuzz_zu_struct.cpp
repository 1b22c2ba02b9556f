// Feeds arbitrary bytes to the structure-description import and file reader, and arbitrary text
// to the name=value parser, over a table that covers every format.

#include <zu/bomb.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/parallel.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <setjmp.h>

namespace {

struct Inner {
    int flag;
};

struct Record {
    char c[3];
    char s[8];
    short i[2];
    int d[3];
    int x;
    double f[3];
    double g;
    zu_vls v;
    char one;
};

const zu_structparse kChained[] = {
    {"%d", 1, "flag", offsetof(Inner, flag), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Serialisable members only: the import refuses "%V" and "%x" with -1 at once.
const zu_structparse kSerial[] = {
    {"%c", 3, "c", offsetof(Record, c), nullptr, nullptr, nullptr},
    {"%s", 8, "s", offsetof(Record, s), nullptr, nullptr, nullptr},
    {"%i", 2, "i", offsetof(Record, i), nullptr, nullptr, nullptr},
    {"%d", 3, "d", offsetof(Record, d), nullptr, nullptr, nullptr},
    {"%f", 3, "f", offsetof(Record, f), nullptr, nullptr, nullptr},
    {"%g", 1, "g", offsetof(Record, g), nullptr, nullptr, nullptr},
    {"%c", 1, "one", offsetof(Record, one), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Every format for the text parser, a chained table included.
const zu_structparse kText[] = {
    {"%c", 3, "c", offsetof(Record, c), nullptr, nullptr, nullptr},
    {"%s", 8, "s", offsetof(Record, s), nullptr, nullptr, nullptr},
    {"%i", 2, "i", offsetof(Record, i), nullptr, nullptr, nullptr},
    {"%d", 3, "d", offsetof(Record, d), nullptr, nullptr, nullptr},
    {"%x", 1, "x", offsetof(Record, x), nullptr, nullptr, nullptr},
    {"%f", 3, "f", offsetof(Record, f), nullptr, nullptr, nullptr},
    {"%g", 1, "g", offsetof(Record, g), nullptr, nullptr, nullptr},
    {"%V", 1, "v", offsetof(Record, v), nullptr, nullptr, nullptr},
    {"%c", 1, "one", offsetof(Record, one), nullptr, nullptr, nullptr},
    {"%p", 1, "chain", reinterpret_cast<size_t>(kChained), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

int quiet_log(void *, void *) { return 0; }

// Everything a fatal jump could skip past lives outside the function's frame, so that it is
// released after the jump as well.
Record g_rec;
uint8_t *g_copy = nullptr;
FILE *g_fp = nullptr;
zu_external g_ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
zu_vls g_in = ZU_VLS_EMPTY;
zu_vls g_out = ZU_VLS_EMPTY;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool once = [] {
        zu_log_add_hook(quiet_log, nullptr);  // keep the fuzzer's output readable
        return true;
    }();
    (void)once;
    if (size == 0) return 0;

    // The first byte picks the entry point; the rest is the input.
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;

    memset(&g_rec, 0, sizeof g_rec);
    g_rec.v = ZU_VLS_EMPTY;
    g_ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};

    // A corrupt buffer is fatal by design: recovery brings zu_bomb back here instead of exiting.
    const int w = zu_parallel_id();
    zu_setjmp_valid[w] = 1;
    if (setjmp(zu_jmpbuf[w]) == 0) {
        switch (mode) {
            case 0: {
                // The import over a copy of exactly the input bytes
                g_copy = static_cast<uint8_t *>(malloc(size ? size : 1));
                if (size) memcpy(g_copy, data, size);
                zu_external ext = {ZU_EXTERNAL_MAGIC, size, g_copy};
                zu_struct_import(&g_rec, kSerial, &ext, nullptr);
                break;
            }
            case 1:
                // The file reader, then the import of what it accepted
                g_fp = fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb");
                if (g_fp && size && zu_struct_get(&g_ext, g_fp) > 0)
                    zu_struct_import(&g_rec, kSerial, &g_ext, nullptr);
                break;
            default:
                zu_vls_strncpy(&g_in, reinterpret_cast<const char *>(data), size);
                zu_struct_parse(&g_in, kText, &g_rec, nullptr);
                zu_vls_struct_print2(&g_out, "r", kText, &g_rec);
                break;
        }
    }
    zu_setjmp_valid[w] = 0;

    free(g_copy);
    g_copy = nullptr;
    if (g_fp) fclose(g_fp);
    g_fp = nullptr;
    if (g_ext.ext_buf) zu_free(g_ext.ext_buf, "fuzz");
    g_ext.ext_buf = nullptr;
    zu_vls_free(&g_in);
    zu_vls_free(&g_out);
    zu_vls_free(&g_rec.v);
    return 0;
}
