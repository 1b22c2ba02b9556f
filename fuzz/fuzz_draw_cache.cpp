// The drawing-state cache as a mirror reads it: any format-file text, and any value bytes
// stored under the five suffixes of a small database's objects, before the mirror is built and
// asked for every object's bounding box.
//
// The input is the format-file text up to the first zero byte, then records of one byte
// choosing the object and the suffix, one byte of length and that many value bytes.

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/draw_cache.h>
#include <geocmd/ged.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/color.h>
#include <zu/file.h>
#include <zu/hash.h>
#include <zu/list.h>

#include "fuzz_input.h"

namespace {

const char *const kNames[] = {"box", "reg", "top", "missing"};
const char *const kSuffixes[] = {"rid", "rf", "if", "c", "bb"};

struct Fixture {
    std::string folder;
    std::string cache;
    std::string db;
};

std::string fixture_folder;
void remove_fixture() {
    if (!fixture_folder.empty()) zu_dirclear(fixture_folder.c_str());
}

// A private cache folder and a database file of a box, a region of it and a top, made once.
const Fixture &fixture() {
    static Fixture f = [] {
        Fixture x;
        char tmpl[] = "/tmp/fuzz_draw_cache_XXXXXX";
        x.folder = mkdtemp(tmpl) ? tmpl : "/tmp";
        x.cache = x.folder + "/cache";
        mkdir(x.cache.c_str(), 0700);
        setenv("ZU_DIR_CACHE", x.cache.c_str(), 1);
        x.db = x.folder + "/fuzz.g";
        struct rt_wdb *wdbp = wdb_fopen(x.db.c_str());
        const point_t lo = {0, 0, 0}, hi = {1, 2, 3};
        mk_rpp(wdbp, "box", lo, hi);
        struct zu_list head;
        ZU_LIST_INIT(&head);
        mk_addmember("box", &head, nullptr, 'u');
        mk_comb(wdbp, "reg", &head, 1, nullptr, nullptr, nullptr, 1000, 0, 0, 0, 0, 0, 0);
        ZU_LIST_INIT(&head);
        mk_addmember("reg", &head, nullptr, 'u');
        mk_addmember("missing", &head, nullptr, '-');
        mk_comb(wdbp, "top", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        db5_update_attribute("top", "color", "10/20/30", wdbp->wdb_dbip);
        wdb_close(wdbp);
        fixture_folder = x.folder;
        atexit(remove_fixture);
        return x;
    }();
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const Fixture &f = fixture();

    const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size));
    const size_t text_len = nul ? (size_t)(nul - data) : size;
    const std::string format(reinterpret_cast<const char *>(data), text_len);

    // The values go into the store first, under the current format
    if (ged_draw_cache *c = draw_cache_create(f.db.c_str())) {
        size_t i = nul ? text_len + 1 : size;
        while (i + 2 <= size) {
            const uint8_t which = data[i];
            const size_t len = data[i + 1];
            i += 2;
            if (i + len > size) break;
            const unsigned long long h = zu_data_hash(kNames[which % 4], strlen(kNames[which % 4]));
            draw_cache_write(c, h, kSuffixes[(which / 4) % 5], data + i, len);
            i += len;
        }
        draw_cache_destroy(c);
    }

    // Then the format file as the input has it
    const std::string fpath = f.cache + "/.Dbi/format";
    unlink(fpath.c_str());
    if (FILE *fp = fopen(fpath.c_str(), "wb")) {
        fwrite(format.data(), 1, format.size(), fp);
        fclose(fp);
    }

    struct db_i *dbip = db_open(f.db.c_str(), "r");
    if (dbip && db_dirbuild(dbip) == 0) {
        struct ged *gedp = ged_create();
        gedp->dbip = dbip;
        {
            DbiState s(gedp);
            for (const char *n : kNames) {
                point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
                s.get_bbox(&lo, &hi, nullptr, zu_data_hash(n, strlen(n)));
            }
            struct zu_color col;
            s.path_color(&col, s.digest_path("top/reg/box"));
            s.clear_cache(db_lookup(dbip, "reg", 0));
        }
        gedp->dbip = nullptr;
        ged_destroy(gedp);
    }
    if (dbip) db_close(dbip);
    return 0;
}
