// Editing of displacement maps: the data file name (asked through key 80 and checked against
// the sample counts), the sample counts, the cell scaling along x, y and the altitude, the
// smoothing flag and the data source; and the file-name callback and size check that the
// extruded-bitmap editor shares.

#include <math.h>
#include <stdint.h>
#include <sys/stat.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/dsp_ebm_edit.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "edit/editor_kit.h"

using namespace rt_edit_kit;

namespace {

// Applies displacement-map edits to the record held in the edit state. A menu row or
// rt_edit_dsp_set_edit_mode goes through dsp_mode, which selects the command and processes it at
// once; rt_edit_dsp_edit offers the edit to the generic handler first and leaves the rest to
// dsp_edit, which switches on edflag. Typed values arrive in e_para with their count in e_inpara,
// mouse scaling in es_scale. Refused edits leave the record as it was. Changing the name, counts
// or source does not reload the heights.
rt_dsp_internal *dsp_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *d = static_cast<rt_dsp_internal *>(s->internal.idb_ptr);
    RT_DSP_CK_MAGIC(d);
    return d;
}

bool dsp_scaled_code(int code) {
    return code == ECMD_DSP_SET_X || code == ECMD_DSP_SET_Y || code == ECMD_DSP_SET_ALT;
}

// The cell scaling of matrix element k. The factor is a ratio, taken as typed without unit
// conversion (millimetre databases see no change), and mtos becomes the inverse of the new
// stom, so that the two stay inverse to each other; a product that cannot be inverted leaves
// both matrices and refuses.
int cell_scale(rt_edit *s, rt_dsp_internal *d, int k) {
    RT_DSP_CK_MAGIC(d);
    mat_t m;
    MAT_IDN(m);
    if (s->e_mvalid) zu_log("s->e_mvalid %g %g %g\n", s->e_mpoint[0], s->e_mpoint[1], s->e_mpoint[2]);
    // A typed factor wins over the mouse factor. es_scale is cleared once taken, even if the
    // inversion below then fails, so that the same drag is not applied twice.
    if (s->e_inpara >= 1) {
        m[k] = s->e_para[0];
        zu_log("Keyboard %g\n", s->e_para[0]);
    } else if (fabs(s->es_scale) >= SMALL_FASTF) {
        m[k] = s->es_scale;
        zu_log("s->es_scale %g\n", s->es_scale);
        s->es_scale = 0.0;
    }
    mat_t about, stom, mtos;
    // The scale is multiplied on the right of dsp_stom, so it acts on grid coordinates before the
    // placement does, and leaves the keypoint fixed.
    zn_mat_xform_about_pnt(about, m, s->keypoint_pos);
    zn_mat_mul(stom, d->dsp_stom, about);
    // Worked out in locals and copied only after the inversion succeeds, which keeps the two
    // matrices a matching pair.
    if (!zn_mat_inverse(mtos, stom)) {
        zu_vls_strcat(s->msgs, "ERROR: the scaled matrix cannot be inverted\n");
        return 1;
    }
    MAT_COPY(d->dsp_stom, stom);
    MAT_COPY(d->dsp_mtos, mtos);
    return 0;
}

int dsp_edit(rt_edit *s) {
    switch (s->edflag) {
        case ECMD_DSP_SET_NAME: {
            rt_dsp_internal *d = dsp_of(s);
            // A null path, from a missing callback or one that gave no name, is no error: the old
            // name stays.
            const char *path = rt_edit_ask_file_name(s, zu_vls_cstr(&d->dsp_name));
            if (!path) return 0;
            // Two bytes per sample. The 2ull makes the product 64-bit: 65536 x 65536 samples need
            // 8589934592 bytes, which 32 bits could not hold.
            const uint64_t need = 2ull * d->dsp_xcnt * d->dsp_ycnt;
            if (rt_edit_check_file_size(s, path, need, "Cannot get status of file %s\n",
                                        "File (%s) is too small, adjust the file size "
                                        "parameters first"))
                return -1;
            zu_vls_strcpy(&d->dsp_name, path);
            return 0;
        }
        case ECMD_DSP_SET_FILE_SIZE: {
            rt_dsp_internal *d = dsp_of(s);
            if (s->e_inpara != 2) return refuse(s, "ERROR: two arguments needed (width height)\n");
            // Counts must fit the record's 32-bit fields.
            if (!(s->e_para[0] >= 1.0) || !(s->e_para[1] >= 1.0) || s->e_para[0] >= 4294967296.0 ||
                s->e_para[1] >= 4294967296.0)
                return refuse(s, "ERROR: width and height must be >= 1\n");
            // Fractions are cut off, so 512.9 becomes 512. The negated comparisons above also turn
            // away NaN before this conversion.
            d->dsp_xcnt = static_cast<uint32_t>(s->e_para[0]);
            d->dsp_ycnt = static_cast<uint32_t>(s->e_para[1]);
            s->e_inpara = 0;
            return 0;
        }
        case ECMD_DSP_SET_X:
        case ECMD_DSP_SET_Y:
        case ECMD_DSP_SET_ALT: {
            if (s->e_inpara > 1) return refuse(s, "ERROR: only one argument needed\n");
            if (s->e_inpara == 1 && !(s->e_para[0] > 0.0))
                return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
            // With nothing typed and no mouse factor there is nothing to scale, so a command that
            // has merely been selected passes quietly.
            if (s->e_inpara == 0 && !(s->es_scale > 0.0)) return 0;
            // Diagonal elements of the row-major 4x4 matrix: x, y and altitude.
            const int k = s->edflag == ECMD_DSP_SET_X ? 0 : (s->edflag == ECMD_DSP_SET_Y ? 5 : 10);
            return cell_scale(s, dsp_of(s), k);
        }
        case ECMD_DSP_SET_SMOOTH: {
            rt_dsp_internal *d = dsp_of(s);
            // Without an argument the flag toggles; with one, zero clears it and anything else
            // sets it to 1.
            if (s->e_inpara == 0) {
                d->dsp_smooth = d->dsp_smooth == 0 ? 1 : 0;
            } else {
                d->dsp_smooth = fabs(s->e_para[0]) >= SMALL_FASTF ? 1 : 0;
                s->e_inpara = 0;
            }
            zu_vls_printf(s->msgs, "ECMD_DSP_SET_SMOOTH: smooth=%u\n",
                          static_cast<unsigned>(d->dsp_smooth));
            return 0;
        }
        case ECMD_DSP_SET_DATASRC: {
            rt_dsp_internal *d = dsp_of(s);
            if (s->e_inpara == 0) {
                zu_vls_strcat(s->msgs,
                              "ERROR: ECMD_DSP_SET_DATASRC: data source type required (0 or "
                              "'f'=file, 1 or 'o'=object)\n");
                return 1;
            }
            // Both the numbers 0 and 1 and the character codes are accepted; the codes are what
            // kSrcIds offers.
            const int n = rt_edit_para_to_int(s->e_para[0]);
            char src;
            if (n == 0 || n == 'f') {
                src = 'f';
            } else if (n == 1 || n == 'o') {
                src = 'o';
            } else {
                zu_vls_printf(s->msgs,
                              "ERROR: ECMD_DSP_SET_DATASRC: invalid type %d (use 0/'f'=file or "
                              "1/'o'=object)\n",
                              n);
                s->e_inpara = 0;
                return 1;
            }
            d->dsp_datasrc = src;
            s->e_inpara = 0;
            zu_vls_printf(s->msgs, "ECMD_DSP_SET_DATASRC: datasrc='%c'\n", src);
            return 0;
        }
        default:
            return rt_edit_generic_edit(s);
    }
}

// edmode is set between selection and processing, and fire_selected comes last, after the command
// has been processed.
void dsp_mode(rt_edit *s, int code) {
    select_generic(s, code);
    if (dsp_scaled_code(code)) s->edmode = 2;
    rt_edit_process(s);
    fire_selected(s);
}

// The first row is the title and the empty label ends the table. Setting the sample counts has no
// row here; it is reached through kCmds or by its mode code.
edit_menu_row dsp_menu[] = {
    {"DSP MENU", nullptr, 0},
    {"Name", dsp_mode, ECMD_DSP_SET_NAME},
    {"Set X", dsp_mode, ECMD_DSP_SET_X},
    {"Set Y", dsp_mode, ECMD_DSP_SET_Y},
    {"Set ALT", dsp_mode, ECMD_DSP_SET_ALT},
    {"Toggle Smooth", dsp_mode, ECMD_DSP_SET_SMOOTH},
    {"Set Data Source", dsp_mode, ECMD_DSP_SET_DATASRC},
    {"", nullptr, 0},
};

constexpr double kMinLength = 1e-10;
constexpr double kNL = RT_EDIT_PARAM_NO_LIMIT;
constexpr rt_edit_param_desc kName[] = {
    param("fname", "Filename", RT_EDIT_PARAM_STRING, 0, kNL, kNL, nullptr, "dsp_name")};
constexpr rt_edit_param_desc kX[] = {
    param("xs", "X Cell Size", RT_EDIT_PARAM_SCALAR, 0, kMinLength, kNL, "length")};
constexpr rt_edit_param_desc kY[] = {
    param("ys", "Y Cell Size", RT_EDIT_PARAM_SCALAR, 0, kMinLength, kNL, "length")};
constexpr rt_edit_param_desc kAlt[] = {
    param("alts", "Altitude Scale", RT_EDIT_PARAM_SCALAR, 0, kMinLength, kNL, "length")};
constexpr rt_edit_param_desc kSmooth[] = {param("smooth", "Smooth", RT_EDIT_PARAM_BOOLEAN, 0)};
constexpr rt_edit_param_desc kSize[] = {
    param("xcnt", "Width (samples)", RT_EDIT_PARAM_INTEGER, 0, 1, kNL, nullptr, "dsp_xcnt"),
    param("ycnt", "Height (samples)", RT_EDIT_PARAM_INTEGER, 1, 1, kNL, nullptr, "dsp_ycnt")};
constexpr const char *kSrcLabels[] = {"File", "Object"};
// Character codes of 'f' and 'o', parallel to kSrcLabels; dsp_edit must go on accepting them.
constexpr int kSrcIds[] = {102, 111};
constexpr rt_edit_param_desc kSrc[] = {
    {"datasrc", "Data Source", RT_EDIT_PARAM_ENUM, 0, kNL, kNL, nullptr, 2, kSrcLabels, kSrcIds,
     nullptr}};
// The count ahead of each parameter array must equal its length: 2 for kSize, 1 for the others.
constexpr rt_edit_cmd_desc kCmds[] = {
    {ECMD_DSP_SET_NAME, "Name", "data", 1, kName, 0, 10, nullptr},
    {ECMD_DSP_SET_X, "Set X", "geometry", 1, kX, 1, 20, nullptr},
    {ECMD_DSP_SET_Y, "Set Y", "geometry", 1, kY, 1, 30, nullptr},
    {ECMD_DSP_SET_ALT, "Set ALT", "geometry", 1, kAlt, 1, 40, nullptr},
    {ECMD_DSP_SET_SMOOTH, "Toggle Smooth", "geometry", 1, kSmooth, 0, 50, nullptr},
    {ECMD_DSP_SET_FILE_SIZE, "Set File Size", "data", 2, kSize, 0, 15, nullptr},
    {ECMD_DSP_SET_DATASRC, "Set Data Source", "data", 1, kSrc, 0, 20, nullptr},
};
constexpr rt_edit_prim_desc kDesc = {"dsp", "Displacement Map", count_of(kCmds), kCmds};

}  // namespace

extern "C" {

// Passes the current name as the callback's one argument and returns the pointer it stored, or
// null. The string is not copied here, so a caller that keeps the name must copy it, as dsp_edit
// does.
const char *rt_edit_ask_file_name(struct rt_edit *s, const char *current) {
    rt_edit_clbk f = nullptr;
    void *data = nullptr;
    rt_edit_map_clbk_get(&f, &data, s->callbacks, RT_EDIT_KEY_FILE_NAME, 0);
    if (!f) return nullptr;
    const char *argv[2] = {current, nullptr};
    const char *path = nullptr;
    f(1, argv, data, &path);
    return path;
}

// Returns 1 after writing a message and firing the refused callback, 0 when the file holds at
// least `need` bytes. Both formats receive the path as their one argument, so each may hold a
// single %s and no other conversion.
int rt_edit_check_file_size(struct rt_edit *s, const char *path, uint64_t need,
                            const char *no_stat_fmt, const char *small_fmt) {
    struct stat sb;
    if (stat(path, &sb) != 0) {
        zu_vls_printf(s->msgs, no_stat_fmt, path);
        rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
        return 1;
    }
    if (static_cast<uint64_t>(sb.st_size) < need) {
        zu_vls_printf(s->msgs, small_fmt, path);
        rt_edit_impl::fire(s, RT_EDIT_KEY_REFUSED);
        return 1;
    }
    return 0;
}

void rt_edit_dsp_set_edit_mode(struct rt_edit *s, int mode) {
    if (!s) return;
    dsp_mode(s, mode);
}

struct edit_menu_row *rt_edit_dsp_menu_item(const struct zn_tol *) {
    return dsp_menu;
}

const struct rt_edit_prim_desc *rt_edit_dsp_edit_desc(void) {
    return &kDesc;
}

// `handled` tells whether the generic edit took the command; its return value counts only then.
int rt_edit_dsp_edit(struct rt_edit *s) {
    if (!s) return 1;
    bool handled;
    const int ret = generic_prim_edit(s, &handled);
    return handled ? ret : dsp_edit(s);
}

// The range test relies on the ECMD_DSP codes lying together between SET_NAME and SET_DATASRC.
int rt_edit_dsp_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (s->edflag == RT_EDIT_PRIM_TRANSLATE) return mouse_translate(s, mousevec);
    if (s->edflag == RT_EDIT_PRIM_SCALE ||
        (s->edflag >= ECMD_DSP_SET_NAME && s->edflag <= ECMD_DSP_SET_DATASRC))
        return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

}  // extern "C"
