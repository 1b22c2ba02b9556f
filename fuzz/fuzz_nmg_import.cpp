// Feeds arbitrary bytes to the NMG external-form reader, as a v5 body and as a v4 object; any
// model it accepts must pass the validators, export again and die cleanly.

#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_io.h>
#include <topomesh/nmg_mk.h>
#include <zu/external.h>
#include <zu/magic.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"

namespace {

const mat_t kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The validators refuse planes with a zero normal, which the reader leaves to its callers.
bool planes_have_normals(const struct model *m) {
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            const struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                const struct face *f = fu->f_p;
                if (*f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) continue;
                const fastf_t *n = f->g.plane_p->N;
                if (std::fabs(n[0]) < 1e-77 && std::fabs(n[1]) < 1e-77 && std::fabs(n[2]) < 1e-77)
                    return false;
            }
        }
    }
    return true;
}

void try_import(const uint8_t *data, size_t size, int ver) {
    // A private copy of exactly the input, so that any read past it is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    zu_external ext = {ZU_EXTERNAL_MAGIC, size, copy.get()};
    struct model *m = nmg_import(&ext, kIdentity, ver);
    if (!m) return;
    if (planes_have_normals(m)) nmg_vmodel(m);
    zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (nmg_export(&out, m, 1.0, 0) == 0) zu_free_external(&out);
    nmg_km(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    try_import(data, size, 5);
    try_import(data, size, 4);
    return 0;
}
