// Fuzz target: arbitrary bytes as the Base64 text that replaces a B-rep object's geometry, and
// as a preparation-cache record restored over the unit cube; whatever loads is prepared and shot.

#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/vls.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "brep_fixture.h"
#include "fuzz_input.h"

namespace {

// Fires four rays through the centre of a prepared solid, three along the axes and one oblique,
// and drops the segments they give. The solid must already be prepared, since the start points
// come from its bounding sphere.
void shoot(soltab *st) {
    static const double kDirs[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.48, 0.64}};
    // Puts each start point outside the bounding sphere: a radius of 2 gives 5, and even a radius
    // of 0 leaves the start 1 away from the centre.
    const double reach = 2.0 * st->st_bradius + 1.0;
    for (const double *d : kDirs) {
        xray ray;
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        VMOVE(ray.r_dir, d);
        VUNITIZE(ray.r_dir);
        VJOIN1(ray.r_pt, st->st_center, -reach, ray.r_dir);
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        rt_brep_shot(st, &ray, nullptr, &head);
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            // Unlinking moves head.l.forw on to the next segment, which is what ends the loop; it
            // must come before the segment goes back to rt_uniresource.
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &rt_uniresource);
        }
    }
}

soltab blank_solid() {
    soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = ID_BREP;
    st.st_meth = &OBJ[ID_BREP];
    // An inverted box, so that the first point merged into it sets both corners.
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    return st;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 1) return 0;
    // An even byte selects text: 66 goes to rt_brep_adjust, 65 to the cache record.
    const bool as_text = data[0] % 2 == 0;
    data++;
    size--;
    brep_test::BrepObject cube(brep_test::cube());
    soltab st = blank_solid();
    if (as_text) {
        const std::string text(reinterpret_cast<const char *>(data), size);
        const char *argv[] = {text.c_str()};
        zu_vls log = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
        // The result is not looked at: preparation runs on whatever geometry cube.ip holds
        // afterwards.
        rt_brep_adjust(&log, &cube.ip, 1, argv);
        zu_vls_free(&log);
        if (rt_brep_prep(&st, &cube.ip, nullptr) == 0) shoot(&st);
    } else {
        // A copy of exactly the input, so reading past it is caught.
        std::vector<uint8_t> bytes(data, data + size);
        zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(), bytes.empty() ? nullptr : bytes.data()};
        size_t version = 0;
        // The restore fills the same st that is then prepared, so it has to come first and
        // succeed.
        if (rt_brep_prep_serialize(&st, &cube.ip, &ext, &version) == 0 &&
            rt_brep_prep(&st, &cube.ip, nullptr) == 0)
            shoot(&st);
    }
    rt_brep_free(&st);
    return 0;
}
