// Fuzz target: arbitrary bytes used as a region-id rule file over a small instance of three
// regions.

#include <tracer/raytrace.h>

#include <cstdint>
#include <cstring>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const char *path = fuzz::write_input("fuzz_rt_regionfix", data, size);
    if (!path) return 0;
    static struct rt_i rti;
    static struct region reg[3];
    memset(&rti, 0, sizeof(rti));
    rti.magic = RTI_MAGIC;
    ZU_LIST_INIT(&rti.rti_regions);
    const char *names[3] = {"/top/wheel.c/w.r", "/top/wheel.c/w.r", "/top/hull.r"};
    for (int i = 0; i < 3; i++) {
        memset(&reg[i], 0, sizeof(reg[i]));
        reg[i].l.magic = RT_REGION_MAGIC;
        reg[i].reg_name = names[i];
        reg[i].reg_regionid = 100 + i;
        reg[i].reg_instnum = i;
        zu_list_insert(&rti.rti_regions, &reg[i].l);
    }
    rti.rti_region_fix_file = const_cast<char *>(path);
    rt_regionfix(&rti);
    return 0;
}
