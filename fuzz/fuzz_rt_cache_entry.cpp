// Fuzz target: bytes planted in a preparation cache, then a B-rep cube loaded through it. The
// first byte chooses where the rest goes: even, the cache object at the cube's key (under a
// format file of this layout); odd, the cache's format file (with no object, so that only the
// planted object can restore the cube). The solid loaded is shot.
//
// The cache directory is made read-only (mode 0500) after the cube's entry is first stored, so
// that loads never store: a store would only rewrite the planted bytes, and losing the race to a
// file of another size waits a second. The process runs as a user who can still write there.

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/list.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brep_fixture.h"
#include "fuzz_input.h"

namespace fs = std::filesystem;

namespace {

void write_bytes(const fs::path &p, const void *data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), (std::streamsize)size);
}

struct Rig {
    struct db_i *dbip = nullptr;
    fs::path dir, entry;

    Rig() {
        fuzz::silence_log();
        char tmpl[] = "/tmp/fuzz_rt_cache_XXXXXX";
        dir = fs::path(mkdtemp(tmpl)) / "cache";
        setenv("LIBTRACER_CACHE", dir.c_str(), 1);
        setenv("ZU_DIR_CACHE", dir.parent_path().c_str(), 1);
        dbip = db_create_inmem();
        brep_test::store(dbip, "cube", brep_test::cube());
        load();
        for (const auto &f : fs::recursive_directory_iterator(dir / "objects"))
            if (f.is_regular_file()) entry = f.path();
        chmod(dir.c_str(), 0500);
    }

    // Loads the cube through the cache and shoots its prepared solid, however it was prepared.
    void load() const {
        struct rt_i *rtip = rt_i_create(dbip);
        const char *names[] = {"cube"};
        rt_gettrees(rtip, 1, names, 1);
        struct soltab *stp = rt_find_solid(rtip, "cube");
        for (int i = 0; stp && stp->st_specific && i < 3; i++) {
            struct xray ray;
            memset(&ray, 0, sizeof(ray));
            ray.magic = RT_RAY_MAGIC;
            VSET(ray.r_pt, -3.0, 0.3 + 0.2 * i, 0.45);
            VSET(ray.r_dir, 1.0, 0.05 * i, 0.1);
            VUNITIZE(ray.r_dir);
            struct seg head;
            memset(&head, 0, sizeof(head));
            ZU_LIST_INIT(&head.l);
            stp->st_meth->ft_shot(stp, &ray, nullptr, &head);
            while (!ZU_LIST_IS_EMPTY(&head.l)) {
                auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
                zu_list_dequeue(&sp->l);
                RT_FREE_SEG(sp, &rt_uniresource);
            }
        }
        rt_free_rti(rtip);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Rig rig;
    if (size < 1 || rig.entry.empty()) return 0;
    const bool at_entry = data[0] % 2 == 0;
    data++;
    size--;
    // An older format purges the objects; each run starts from the same layout.
    fs::create_directories(rig.entry.parent_path());
    if (at_entry) {
        write_bytes(rig.entry, data, size);
        write_bytes(rig.dir / "format", "3\n", 2);
    } else {
        fs::remove(rig.entry);
        write_bytes(rig.dir / "format", data, size);
    }
    rig.load();
    return 0;
}
