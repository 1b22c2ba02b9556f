// Point files of the point-cloud command and the human command's measurement file. The first
// input line gives a format string and a unit factor ("xyzijk 25.4"); the rest is read as a
// point file under them and, when it reads, written back as text and as PLY; the whole input
// is also read as a measurement file. A cloud's count must match its list.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <geocmd/human.h>
#include <geocmd/pnts_io.h>
#include <geocmd/pnts_util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pnts.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t nl = text.find('\n');
    const std::string head = text.substr(0, nl);
    const std::string body = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    const size_t sp = head.find(' ');
    const std::string fmt = head.substr(0, sp);
    const double factor = sp == std::string::npos ? 1.0 : strtod(head.c_str() + sp + 1, nullptr);

    struct rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    in.idb_major_type = 1;
    in.idb_minor_type = ID_PNTS;
    in.idb_functab = &OBJ[ID_PNTS];
    auto *pnts = static_cast<rt_pnts_internal *>(zu_calloc(1, sizeof(rt_pnts_internal), "pnts"));
    pnts->magic = RT_PNTS_INTERNAL_MAGIC;
    pnts->type = _ged_pnts_fmt_type(fmt.c_str());
    in.idb_ptr = pnts;
    if (pnts->type != RT_PNT_UNKNOWN) {
        pnts->point = _ged_pnts_new_pnt(pnts->type);
        _ged_pnts_init_head_pnt(pnts);
    }
    struct zu_vls msg;
    zu_vls_init(&msg);
    FILE *fp = fmemopen(const_cast<char *>(body.data()), body.size(), "r");
    if (fp) {
        const int failed = pnts_read_file(&msg, fp, pnts, fmt.c_str(), factor);
        fclose(fp);
        if (pnts->point) {
            uint64_t n = 0;
            const zu_list *h = static_cast<const zu_list *>(pnts->point);
            for (const zu_list *l = h->forw; l != h; l = l->forw) ++n;
            if (!failed && n != pnts->count) __builtin_trap();
        }
        if (!failed) {
            for (int ply = 0; ply < 2; ++ply) {
                char *buf = nullptr;
                size_t len = 0;
                FILE *out = open_memstream(&buf, &len);
                if (!out) continue;
                pnts_write_file(&msg, out, pnts, "fuzz", 6, ply);
                fclose(out);
                free(buf);
            }
        }
    }
    zu_vls_free(&msg);
    rt_db_free_internal(&in);

    FILE *mf = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (mf) {
        human_body body_rec{};
        human_read_measurements(mf, &body_rec);
        fclose(mf);
    }
    return 0;
}
