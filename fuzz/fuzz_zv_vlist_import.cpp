// Feeds arbitrary bytes to the bounded import of a vector list's byte form; what imports must
// export again to the same header and command codes.

#include <zu/list.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    static zu_list free_list = {ZU_LIST_HEAD_MAGIC, &free_list, &free_list};
    zu_list chain;
    ZU_LIST_INIT(&chain);
    zu_vls name;
    zu_vls_init(&name);

    if (zv_vlist_import(&free_list, &chain, &name, data, size) == 0) {
        const size_t n = zv_vlist_cmd_cnt(&chain);
        const size_t head = 4 + zu_vls_strlen(&name) + 1;
        if (head + 25 * n > size) abort();
        zu_vls again;
        zu_vls_init(&again);
        zv_vlist_export(&again, &chain, zu_vls_addr(&name));
        if (zu_vls_strlen(&again) != head + 25 * n + 2) abort();
        if (memcmp(zu_vls_addr(&again), data, head + n) != 0) abort();
        zu_vls_free(&again);
    } else if (!ZU_LIST_IS_EMPTY(&chain)) {
        abort();
    }
    zv_vlist_cleanup(&chain);
    zv_vlist_cleanup(&free_list);
    zu_vls_free(&name);
    return 0;
}
