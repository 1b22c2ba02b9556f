// Editing of extruded bitmaps: the bitmap file name (asked through key 80 and checked against
// the cell counts), the cell counts (checked against the current file) and the extrusion depth.

#include <stdint.h>
#include <string.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp_ebm_edit.h>
#include <tracer/prim/ebm.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Applies the edits that are specific to an extruded bitmap to the record held by the edit
// session. A menu pick or rt_edit_ebm_set_edit_mode reaches ebm_mode, which selects the operation
// and has the session processed. rt_edit_ebm_edit lets the shared handler try first and leaves the
// rest to ebm_edit, which switches on s->edflag and takes typed values from e_para, counted by
// e_inpara. The record is written only after an operation's checks have passed, so a refused edit
// leaves it as it was.
rt_ebm_internal *ebm_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *e = static_cast<rt_ebm_internal *>(s->internal.idb_ptr);
    RT_EBM_CK_MAGIC(e);
    return e;
}

// The refusals of this editor answer -1.
int refuse_ebm(rt_edit *s, const char *text) {
    refuse(s, text);
    return -1;
}

// Returns 0 when the edit was applied or there was nothing to apply and -1 when it was refused;
// codes not listed here take the generic editor's result.
int ebm_edit(rt_edit *s) {
    switch (s->edflag) {
        case ECMD_EBM_SET_FILE_NAME: {
            rt_ebm_internal *e = ebm_of(s);
            const char *path = rt_edit_ask_file_name(s, e->file);
            // Without a name there is nothing to change, and that counts as success.
            if (!path) return 0;
            // The product is formed in 64 bits so that large counts cannot wrap.
            const uint64_t need = static_cast<uint64_t>(e->w) * e->n;
            // The new file is measured against the counts already in the record: 100 x 50 cells
            // need 5000 bytes. For a smaller bitmap the counts therefore have to be reduced before
            // the name is changed.
            if (rt_edit_check_file_size(s, path, need, "Cannot get status of file %s\n",
                                        "File (%s) is too small, adjust the file size "
                                        "parameters first"))
                return -1;
            strncpy(e->file, path, RT_EBM_NAME_LEN - 1);
            // strncpy writes no terminator when the name fills the whole limit, so the last byte
            // is set here.
            e->file[RT_EBM_NAME_LEN - 1] = '\0';
            return 0;
        }
        case ECMD_EBM_SET_FILE_SIZE: {
            if (s->e_inpara != 2) return refuse_ebm(s, "ERROR: two arguments needed\n");
            // Written as a negated comparison so that a NaN is refused along with zero and
            // negative sizes.
            if (!(s->e_para[0] > 0.0)) return refuse_ebm(s, "ERROR: X SIZE <= 0\n");
            if (!(s->e_para[1] > 0.0)) return refuse_ebm(s, "ERROR: Y SIZE <= 0\n");
            rt_ebm_internal *e = ebm_of(s);
            // Counts must fit the record's 32-bit fields and at least one cell.
            const uint64_t w = rt_edit_para_to_size(s->e_para[0]);
            const uint64_t n = rt_edit_para_to_size(s->e_para[1]);
            // A typed 0.5 passes the sign test above but leaves no whole cell, so the converted
            // counts are tested again.
            if (w < 1 || n < 1 || w > UINT32_MAX || n > UINT32_MAX)
                return refuse_ebm(s, w < 1 || w > UINT32_MAX ? "ERROR: X SIZE <= 0\n"
                                                             : "ERROR: Y SIZE <= 0\n");
            // The product of the typed sizes, cut to whole bytes, in 64 bits.
            const uint64_t need = rt_edit_para_to_size(s->e_para[0] * s->e_para[1]);
            if (rt_edit_check_file_size(s, e->file, need, "Cannot get status of ebm data source %s",
                                        "File (%s) is too small, set data source name first"))
                return -1;
            e->w = static_cast<uint32_t>(w);
            e->n = static_cast<uint32_t>(n);
            return 0;
        }
        case ECMD_EBM_SET_DEPTH: {
            if (s->e_inpara > 1) return refuse_ebm(s, "ERROR: only one argument needed\n");
            // With no typed value the depth is multiplied by the pending es_scale. The factor is
            // then reset to 0, so a second call finds nothing to do: depth 10 with factor 1.5
            // becomes 15 and stays 15.
            if (s->e_inpara == 0) {
                if (!(s->es_scale > 0.0)) return 0;
                rt_ebm_internal *e = ebm_of(s);
                e->d *= s->es_scale;
                s->es_scale = 0.0;
                return 0;
            }
            rt_ebm_internal *e = ebm_of(s);
            if (!(s->e_para[0] > 0.0)) return refuse_ebm(s, "ERROR: SCALE FACTOR <= 0\n");
            // Typed depths are in local units and the record holds base units: 2 with a local2base
            // of 25.4 is stored as 50.8. The parameter itself is overwritten with the base value.
            s->e_para[0] *= s->local2base;
            e->d = s->e_para[0];
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

// The depth's edmode is set after select_generic and before rt_edit_process, so that the
// processing already sees it.
void ebm_mode(rt_edit *s, int code) {
    select_generic(s, code);
    if (code == ECMD_EBM_SET_DEPTH) s->edmode = 2;
    rt_edit_process(s);
    fire_selected(s);
}

// The first row is the title and the row with an empty label ends the table. It is static storage
// handed out by rt_edit_ebm_menu_item, so callers must not free it.
edit_menu_row ebm_menu[] = {
    {"EBM MENU", nullptr, 0},
    {"File Name", ebm_mode, ECMD_EBM_SET_FILE_NAME},
    {"File Size (W N)", ebm_mode, ECMD_EBM_SET_FILE_SIZE},
    {"Extrude Depth", ebm_mode, ECMD_EBM_SET_DEPTH},
    {"", nullptr, 0},
};

// The lower limits follow the checks in ebm_edit: at least one cell each way and a depth above
// zero.
constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
constexpr rt_edit_param_desc kName[] = {
    param("fname", "Filename", RT_EDIT_PARAM_STRING, 0, kNL, kNL, nullptr, "file.name")};
// The indices 0 and 1 are the e_para slots that ebm_edit reads as width and height.
constexpr rt_edit_param_desc kSize[] = {
    param("xdim", "Width (cells)", RT_EDIT_PARAM_INTEGER, 0, 1, kNL, "count"),
    param("ydim", "Height (cells)", RT_EDIT_PARAM_INTEGER, 1, 1, kNL, "count")};
constexpr rt_edit_param_desc kDepth[] = {
    param("tallness", "Extrusion Depth", RT_EDIT_PARAM_SCALAR, 0, 1e-10, kNL, "length")};
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_EBM_SET_FILE_NAME, "File Name", "data", 1, kName, 0, 10, nullptr},
    {ECMD_EBM_SET_FILE_SIZE, "File Size (W N)", "geometry", 2, kSize, 0, 20, nullptr},
    {ECMD_EBM_SET_DEPTH, "Extrude Depth", "geometry", 1, kDepth, 1, 30, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"ebm", "Extruded Bitmap", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

void rt_edit_ebm_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    ebm_mode(s, mode);
}

struct edit_menu_row *rt_edit_ebm_menu_item(const struct zn_tol *) {
    return ebm_menu;
}

const struct rt_edit_prim_desc *rt_edit_ebm_edit_desc(void) {
    return &kDesc;
}

int rt_edit_ebm_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    return handled ? ret : ebm_edit(s);
}

// The range test takes in each code from the file name up to the depth; an operation numbered
// outside it would fall through to the generic handler.
int rt_edit_ebm_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (s->edflag == RT_EDIT_PRIM_TRANSLATE) return mouse_translate(s, mousevec);
    if (s->edflag == RT_EDIT_PRIM_SCALE ||
        (s->edflag >= ECMD_EBM_SET_FILE_NAME && s->edflag <= ECMD_EBM_SET_DEPTH))
        return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

}  // extern "C"
