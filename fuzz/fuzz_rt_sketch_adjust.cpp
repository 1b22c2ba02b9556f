// Fuzz target: arbitrary text as the attribute/value pairs that edit a sketch (a Tcl list of
// words; text that is no list becomes the value of SL), applied to a sketch with a segment of
// every kind; what results is drawn, measured, described, stored in both forms and read back.

#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>

#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "fuzz_sketch.h"

namespace {

// Vertices (0,0) (20,0) (20,20) (0,20) (10,10) and a line, an arc, a Bezier and a rational NURBS
// curve. (The area follows a Bezier curve in steps that shrink as its curvature nears 1: the
// sizes here keep that short.)
void base_sketch(struct rt_db_internal *ip) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_type = ID_SKETCH;
    ip->idb_functab = &OBJ[ID_SKETCH];
    auto *sk = static_cast<rt_sketch_internal *>(zu_calloc(1, sizeof(rt_sketch_internal), "sk"));
    sk->magic = RT_SKETCH_INTERNAL_MAGIC;
    VSET(sk->u_vec, 1, 0, 0);
    VSET(sk->v_vec, 0, 1, 0);
    ip->idb_ptr = sk;
    zu_vls msg;
    zu_vls_init(&msg);
    static const char kSegments[] =
        "{line S 0 E 1} {carc S 1 E 2 R 10 L 1 O 0} {bezier D 2 P {2 3 4}} "
        "{nurb O 3 T 1 K {0 0 0 1 1 1} P {4 3 0} W {1 0.5 1}}";
    const char *argv[] = {"VL", "{0 0} {20 0} {20 20} {0 20} {10 10}", "SL", kSegments};
    rt_sketch_adjust(&msg, ip, 4, argv);
    zu_vls_free(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    std::string text(reinterpret_cast<const char *>(data), size);

    struct rt_db_internal ip;
    base_sketch(&ip);
    zu_vls msg;
    zu_vls_init(&msg);
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(text.c_str(), &argc, &argv) == 0) {
        rt_sketch_adjust(&msg, &ip, argc, const_cast<const char **>(argv));
        zu_free(argv, "zu_argv_from_tcl_list");
    } else {
        const char *pair[] = {"SL", text.c_str()};
        rt_sketch_adjust(&msg, &ip, 2, pair);
    }
    zu_vls_free(&msg);

    fuzz::exercise_sketch(&ip);
    zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (rt_sketch_export5(&out, &ip, 1.0, nullptr) == 0) {
        struct rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        if (rt_sketch_import5(&back, &out, nullptr, nullptr) == 0) rt_db_free_internal(&back);
        zu_free_external(&out);
    }
    rt_db_free_internal(&ip);
    return 0;
}
