// Fuzz target: arbitrary text as the parameter text of every editing-table row that reads one,
// over a sample object of the row's type, written out again afterwards; and arbitrary knob
// command lines for an edit context. The input's text before its first NUL byte is the parameter
// text; each line after it is a knob command: the command, then a value, then an optional origin
// character and incremental flag. An input whose first byte is a command-mode byte runs editor
// commands instead: 0x01 ARB and BoT commands (fuzz_edit_arb_bot.h), 0xe8 plane, ARS and sketch
// commands (fuzz_edit_arbn_ars_sketch.h).
// After a second NUL byte comes a command stream for the pipe, NMG and combination editors
// (fuzz_edit_pipe_nmg_comb.h).

#include <tracer/edit.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz_edit_arb_bot.h"
#include "fuzz_edit_arbn_ars_sketch.h"
#include "fuzz_edit_pipe_nmg_comb.h"
#include "fuzz_input.h"

namespace {

// A sample object of type `id`: the frustum for the cones, the type's default record otherwise.
void sample_object(struct rt_db_internal *ip, int id) {
    RT_DB_INTERNAL_INIT(ip);
    const rt_functab *ft = &OBJ[id];
    if (id == ID_TGC || id == ID_REC) {
        auto *t = static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "cone"));
        t->magic = RT_TGC_INTERNAL_MAGIC;
        VSET(t->H, 0, 0, 4);
        VSET(t->A, 2, 0, 0);
        VSET(t->B, 0, 2, 0);
        VSET(t->C, 1, 0, 0);
        VSET(t->D, 0, 1, 0);
        ip->idb_major_type = 1;
        ip->idb_type = id;
        ip->idb_functab = ft;
        ip->idb_ptr = t;
    } else if (ft->ft_make) {
        ft->ft_make(ft, ip, 0.0);
    } else {
        rt_generic_make(ft, ip);
    }
}

void knob_lines(const std::string &text) {
    static zview view;
    static bool ready = false;
    if (!ready) {
        zv_init(&view, nullptr);
        zv_update(&view);
        ready = true;
    }
    struct rt_edit *s = rt_edit_create(nullptr, nullptr, nullptr, &view);
    std::istringstream lines(text);
    std::string line;
    const char coords[] = {'m', 'o', 'v', 'x'};
    int n = 0;
    while (std::getline(lines, line) && n++ < 64) {
        std::istringstream words(line);
        std::string cmd, value, origin, incr;
        words >> cmd >> value >> origin >> incr;
        view.gv_coord = coords[static_cast<unsigned char>(line.size()) % 4];
        vect_t rvec = {0, 0, 0}, tvec = {0, 0, 0};
        int do_rot = 0, do_tran = 0, do_sca = 0;
        rt_edit_knob_cmd_process(s, &rvec, &do_rot, &tvec, &do_tran, &do_sca,
                                 (n % 5 == 0) ? nullptr : &view, cmd.c_str(),
                                 strtod(value.c_str(), nullptr), origin.empty() ? 'k' : origin[0],
                                 incr == "1", n);
    }
    rt_edit_destroy(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    if (size > 0 && data[0] == fuzz_edit_arb_bot::kModeByte) {
        fuzz_edit_arb_bot::run(data + 1, size - 1);
        return 0;
    }
    if (size > 0 && data[0] == fuzz_edit::kEditCommandMode) {
        fuzz_edit::run_commands(data + 1, size - 1);
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string params = input.substr(0, nul);

    for (int id = 0; id <= ID_MAXIMUM; id++) {
        const rt_edit_functab *row = &EDOBJ[id];
        if (!row->ft_edit_read_params) continue;
        struct rt_db_internal ip;
        sample_object(&ip, id);
        row->ft_edit_read_params(&ip, params.c_str(), nullptr, 2.5);
        if (row->ft_edit_write_params) {
            struct zu_vls out = ZU_VLS_EMPTY;
            row->ft_edit_write_params(&out, &ip, nullptr, 0.4);
            row->ft_edit_read_params(&ip, zu_vls_cstr(&out), nullptr, 2.5);
            zu_vls_free(&out);
        }
        rt_db_free_internal(&ip);
    }

    // After a second NUL byte: the command stream of the pipe, NMG and combination editors.
    const size_t nul2 = nul == std::string::npos ? nul : input.find('\0', nul + 1);
    if (nul != std::string::npos)
        knob_lines(input.substr(nul + 1, nul2 == std::string::npos ? nul2 : nul2 - nul - 1));
    if (nul2 != std::string::npos) fuzz_edit_cmds::run(data + nul2 + 1, size - nul2 - 1);
    return 0;
}
