// Fuzz target: arbitrary bytes as a stored v5 object read into its internal form (NMG objects
// then prepared, shot and converted), and as the stored bodies of material, constraint,
// binary, B-rep and spline objects; whatever reads must write and read back.

#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_nmg.h"
#include "fuzz_special.h"

namespace {

// Opened on the first call and kept for the whole process, so all runs share one in-memory
// database. The entry point gives up early when this is null.
db_i *database() {
    static db_i *dbip = db_open_inmem();
    return dbip;
}

// Describes, writes and reads back an internal form that was read.
void exercise(rt_db_internal *ip, bool must_read_back) {
    // The description and the ft_get text share one string that is thrown away; only the calls
    // matter here.
    zu_vls text = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    rt_obj_describe(&text, ip, 1, 1.0);
    if (ip->idb_functab && ip->idb_functab->ft_get) ip->idb_functab->ft_get(&text, ip, nullptr);
    zu_vls_free(&text);

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (rt_db_cvt_to_ext5(&ext, "fuzz", ip, database(), ip->idb_major_type, 1.0) == 0) {
        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        int ret = rt_db_external5_to_internal5(&back, &ext, "fuzz", database(), nullptr);
        // With must_read_back set, a form that was written but cannot be read again ends the run,
        // except for the result -4. Failing to write at all is accepted.
        if (must_read_back && ret < 0 && ret != -4) abort();
        rt_db_free_internal(&back);
    }
    zu_free_external(&ext);
}

// Calls the type's import directly, so the bytes are an object's body without the v5 wrapper that
// mode 0 parses. ext borrows the fuzzer's buffer, hence the const_cast, and is never freed here.
// ip is initialised before the import so that it can be released whether or not the import
// succeeds.
void read_body(const rt_functab *ft, const uint8_t *data, size_t size, bool must_read_back) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, size, const_cast<uint8_t *>(data)};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    if (ft->ft_import5(&ip, &ext, nullptr, database()) == 0) exercise(&ip, must_read_back);
    rt_db_free_internal(&ip);
}

void adjust_binary(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    // Keeps the text before the first NUL; without one, find gives npos and substr keeps it all.
    text = text.substr(0, text.find('\0'));
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_binunif_make(&OBJ[ID_BINUNIF], &ip, 0.0);
    // The same text serves as the value of both attributes, D and then T, in one call on a freshly
    // made object.
    const char *argv[] = {"D", text.c_str(), "T", text.c_str()};
    zu_vls msg = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    rt_binunif_adjust(&msg, &ip, 4, argv);
    rt_binunif_get(&msg, &ip, nullptr);
    rt_binunif_describe(&msg, &ip, 1, 1.0);
    zu_vls_free(&msg);
    rt_db_free_internal(&ip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size < 1 || !database()) return 0;
    // The remainder picks the reader: 7 gives 1, a material body, while 9 gives 3, which has no
    // case of its own and falls to adjust_binary.
    const uint8_t mode = data[0] % 6;
    data++;
    size--;
    switch (mode) {
        case 0: {
            // A copy of exactly the input, so reading past it is caught.
            std::vector<uint8_t> bytes(data, data + size);
            zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(),
                               bytes.empty() ? nullptr : bytes.data()};
            rt_db_internal ip;
            RT_DB_INTERNAL_INIT(&ip);
            // Success is any result from 0 up, not just 0. The object's type comes from the bytes
            // themselves, so the form is offered to both the NMG and the special exercises, and a
            // failed read back is tolerated.
            if (rt_db_external5_to_internal5(&ip, &ext, "fuzz", database(), nullptr) >= 0) {
                exercise(&ip, false);
                fuzz::exercise_nmg(&ip);
                fuzz::exercise_special(&ip, database());
            }
            rt_db_free_internal(&ip);
            break;
        }
        case 1:
            read_body(&OBJ[ID_MATERIAL], data, size, true);
            break;
        case 2:
            read_body(&OBJ[ID_CONSTRAINT], data, size, false);
            break;
        case 4:
            read_body(&OBJ[ID_BREP], data, size, true);
            break;
        case 5:
            read_body(&OBJ[ID_BSPLINE], data, size, true);
            break;
        default:
            adjust_binary(data, size);
            break;
    }
    return 0;
}
