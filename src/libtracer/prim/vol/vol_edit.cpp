// Editing of voxel volumes: the data file and its size in voxels (checked against the file), the
// cell size and the two thresholds, with mouse scaling of the cell size and thresholds.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/edit.h>
#include <tracer/internal.h>
#include <tracer/prim/quadric_edit.h>
#include <tracer/prim/vol.h>
#include <zn/vmath.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "edit/edit_private.h"
#include "prim/quadric_edit_private.h"

using namespace quadric_edit;
using rt_edit_impl::fire;

namespace {

// Checks the wrapper and then the record, and returns the live record, so the editing functions
// below change the object in place.
rt_vol_internal *vol_of(rt_edit *s) {
    RT_CK_DB_INTERNAL(&s->internal);
    auto *vol = static_cast<rt_vol_internal *>(s->internal.idb_ptr);
    RT_VOL_CK_MAGIC(vol);
    return vol;
}

const CodeMode kModes[] = {
    {ECMD_VOL_VOXEL_SIZE, 2}, {ECMD_VOL_THRESHOLD_LOW, 2}, {ECMD_VOL_THRESHOLD_HIGH, 2}};
// The edit codes for which rt_edit_vol_edit_xy treats mouse movement as scaling. That call passes
// the length 4, which must follow any change here.
const int kScaling[] = {RT_EDIT_PRIM_SCALE, ECMD_VOL_VOXEL_SIZE, ECMD_VOL_THRESHOLD_LOW,
                        ECMD_VOL_THRESHOLD_HIGH};

void vol_mode(rt_edit *s, int code) {
    select_mode(s, code, kModes, 3, true);
}

void vol_menu_handler(rt_edit *s, int code) {
    select_mode(s, code, kModes, 3, false);
    rt_edit_process(s);
    // The listener gets the address of a local, valid only while the call runs.
    int one = 1;
    fire(s, RT_EDIT_KEY_STATE, &one);
}

// The first row is the title and has no handler; the row with an empty label ends the list.
edit_menu_row vol_menu[] = {
    {"VOL MENU", nullptr, 0},
    {"File Name", vol_menu_handler, ECMD_VOL_FILE_NAME},
    {"File Size (X Y Z)", vol_menu_handler, ECMD_VOL_FILE_SIZE},
    {"Voxel Size (X Y Z)", vol_menu_handler, ECMD_VOL_VOXEL_SIZE},
    {"Threshold (low)", vol_menu_handler, ECMD_VOL_THRESHOLD_LOW},
    {"Threshold (hi)", vol_menu_handler, ECMD_VOL_THRESHOLD_HIGH},
    {"", nullptr, 0},
};

constexpr double kNoLimit = RT_EDIT_PARAM_NO_LIMIT;
const rt_edit_param_desc kName[] = {{"fname", "Filename", RT_EDIT_PARAM_STRING, 0, kNoLimit,
                                     kNoLimit, nullptr, 0, nullptr, nullptr, "name"}};
// The lower limit of 1 agrees with file_size, which refuses smaller counts.
#define COUNT(n, l, i) \
    { n, l, RT_EDIT_PARAM_INTEGER, i, 1.0, kNoLimit, "count", 0, nullptr, nullptr, nullptr }
const rt_edit_param_desc kDims[] = {COUNT("xdim", "X Dimension", 0),
                                    COUNT("ydim", "Y Dimension", 1),
                                    COUNT("zdim", "Z Dimension", 2)};
#undef COUNT
#define CELL(n, l, i) \
    { n, l, RT_EDIT_PARAM_SCALAR, i, 1e-10, kNoLimit, "length", 0, nullptr, nullptr, nullptr }
const rt_edit_param_desc kCells[] = {CELL("cx", "X Cell Size", 0), CELL("cy", "Y Cell Size", 1),
                                     CELL("cz", "Z Cell Size", 2)};
#undef CELL
// The 0 to 255 range matches the cap that threshold() applies.
const rt_edit_param_desc kLo[] = {{"thresh_lo", "Low Threshold", RT_EDIT_PARAM_INTEGER, 0, 0.0,
                                   255.0, "none", 0, nullptr, nullptr, nullptr}};
const rt_edit_param_desc kHi[] = {{"thresh_hi", "High Threshold", RT_EDIT_PARAM_INTEGER, 0, 0.0,
                                   255.0, "none", 0, nullptr, nullptr, nullptr}};
// The number before each parameter table is its length and has to match it: 3 for the dimensions
// and cell sizes, 1 for the name and thresholds.
const rt_edit_cmd_desc kCmds[] = {
    {ECMD_VOL_FILE_NAME, "File Name", "data", 1, kName, 0, 10, nullptr},
    {ECMD_VOL_FILE_SIZE, "File Size (X Y Z)", "geometry", 3, kDims, 0, 20, nullptr},
    {ECMD_VOL_VOXEL_SIZE, "Voxel Size (X Y Z)", "geometry", 3, kCells, 1, 30, nullptr},
    {ECMD_VOL_THRESHOLD_LOW, "Threshold (low)", "geometry", 1, kLo, 1, 40, nullptr},
    {ECMD_VOL_THRESHOLD_HIGH, "Threshold (hi)", "geometry", 1, kHi, 1, 50, nullptr},
};
const rt_edit_prim_desc kDesc = {"vol", "Volumetric Data", 5, kCmds};

// Signals the refusal and hands the result back, so a caller can write the message and leave in
// one statement. The message must be in s->msgs before this call if listeners are to find it.
int report(rt_edit *s, int result) {
    fire(s, RT_EDIT_KEY_REFUSED);
    return result;
}

// With typed numbers it replaces the three cell sizes; without them it applies a pending mouse
// scale. One or two numbers leave the size unchanged and are refused with a message.
int cell_size(rt_edit *s, rt_vol_internal *vol) {
    if (s->e_inpara != 0) {
        if (!(s->e_para[0] > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
        // Typed lengths are in the user's local units, while the record holds base units.
        VSCALE(s->e_para, s->e_para, s->local2base);
    }
    if (s->e_inpara == 0) {
        if (s->es_scale > 0.0) {
            // One factor for all three axes keeps the cell's proportions: (2, 2, 4) scaled by 1.5
            // becomes (3, 3, 6).
            VSCALE(vol->size, vol->size, s->es_scale);
            s->es_scale = 0.0;  // the same mouse scale is not applied twice
        }
    } else if (s->e_inpara == 3) {
        VMOVE(vol->size, s->e_para);
    } else {
        zu_vls_strcat(s->msgs, "x, y, and z cell sizes are required\n");
        fire(s, RT_EDIT_KEY_REFUSED);
    }
    return 0;
}

// Changes the voxel counts if the current data file is large enough for them, at one byte per
// voxel. Without typed numbers there is nothing to do.
int file_size(rt_edit *s, rt_vol_internal *vol) {
    if (s->e_inpara == 0) return 0;
    // Counts below one would wrap into huge unsigned counts: refused like a missing count.
    bool counts_ok = s->e_inpara == 3;
    for (int i = 0; counts_ok && i < 3; i++)
        counts_ok = s->e_para[i] >= 1.0 && s->e_para[i] < 4294967296.0;
    if (!counts_ok) {
        zu_vls_strcat(s->msgs, "x, y, and z file sizes are required\n");
        return report(s, 1);
    }
    struct stat st;
    if (stat(vol->file, &st) != 0) {
        zu_vls_printf(s->msgs, "Cannot get status of file %s\n", vol->file);
        return report(s, 1);
    }
    // Formed in floating point, because three counts near 2^32 overflow 64 bits. The 9.2e18 limit,
    // just below 2^63, is tested first so that the cast to int64_t is defined. Counts of 64, 64
    // and 32 need 131072 bytes.
    const double need = s->e_para[0] * s->e_para[1] * s->e_para[2];
    if (need <= 9.2e18 && static_cast<int64_t>(st.st_size) >= static_cast<int64_t>(need)) {
        // The counts are stored together after every check has passed, so a refusal leaves the old
        // ones intact.
        vol->w = static_cast<uint32_t>(s->e_para[0]);
        vol->n = static_cast<uint32_t>(s->e_para[1]);
        vol->d = static_cast<uint32_t>(s->e_para[2]);
        return 0;
    }
    zu_vls_printf(s->msgs, "File (%s) is too small, set file name first", vol->file);
    return report(s, 1);
}

// Works on either threshold through `value`: a typed number replaces it, a pending mouse scale
// multiplies it.
int threshold(rt_edit *s, uint32_t *value) {
    if (s->e_inpara >= 2) return refuse(s, "ERROR: only one argument needed\n");
    // Kept wide until the cap at the end: 200 scaled by 1.5 is 300 and is stored as 255.
    size_t v;
    if (s->e_inpara == 1) {
        if (!(s->e_para[0] > 0.0)) return refuse(s, "ERROR: SCALE FACTOR <= 0\n");
        v = rt_edit_para_to_size(s->e_para[0]);
    } else {
        if (!(s->es_scale > 0.0)) return 0;
        const size_t g = *value;
        // A threshold of 3 scaled by 1.1 gives 3.3, which truncates to 3, so it is stepped to 4
        // instead. This also lets 0 grow to 1, while the g > 0 test below keeps 0 from wrapping
        // when scaled down.
        const size_t f = rt_edit_para_to_size(static_cast<fastf_t>(g) * s->es_scale);
        // Truncation alone would keep a small threshold where it is.
        if (s->es_scale > 1.0 && f == g)
            v = g + 1;
        else if (s->es_scale < 1.0 && f == g && g > 0)
            v = g - 1;
        else
            v = f;
    }
    *value = static_cast<uint32_t>(v > 255 ? 255 : v);
    return 0;
}

// Asks the registered callback for a new name, passing the current one. With no callback, or a
// null or empty answer, the record stays as it is and the result is 0.
int file_name(rt_edit *s, rt_vol_internal *vol) {
    rt_edit_clbk f = nullptr;
    void *data = nullptr;
    rt_edit_map_clbk_get(&f, &data, s->callbacks, RT_EDIT_KEY_VOL_FILE_NAME, 0);
    if (!f) return 0;
    const char *argv[1] = {vol->file};
    const char *answer = nullptr;
    (*f)(1, argv, data, &answer);
    if (!answer || !answer[0]) return 0;
    struct stat st;
    if (stat(answer, &st) != 0) {
        zu_vls_trunc(s->msgs, 0);
        zu_vls_printf(s->msgs, "Cannot get status of file %s\n", answer);
        return report(s, 1);
    }
    // Casting the first factor makes the whole product 128 bits wide, enough for three counts
    // below 2^32.
    const unsigned __int128 need = static_cast<unsigned __int128>(vol->w) * vol->n * vol->d;
    // The negative test comes first, because a negative size cast to unsigned would look enormous.
    if (st.st_size < 0 || static_cast<unsigned __int128>(st.st_size) < need) {
        zu_vls_trunc(s->msgs, 0);
        zu_vls_printf(s->msgs, "File (%s) is too small, adjust the file size parameters first",
                      answer);
        return report(s, 1);
    }
    // Longer names are cut to the record's 127 characters.
    const size_t len = strnlen(answer, RT_VOL_NAME_LEN - 1);
    // memmove allows for overlap, so the callback may answer with the very name it was given.
    memmove(vol->file, answer, len);
    vol->file[len] = '\0';
    return 0;
}

}  // namespace

extern "C" {

void rt_edit_vol_set_edit_mode(struct rt_edit *s, int mode) {
    if (s) vol_mode(s, mode);
}

// Every caller gets the same static, writable table, so a change made through the pointer is seen
// by all.
struct edit_menu_row *rt_edit_vol_menu_item(const struct zn_tol *) {
    return vol_menu;
}

const struct rt_edit_prim_desc *rt_edit_vol_edit_desc(void) {
    return &kDesc;
}

// Chooses the edit by s->edflag; codes that are not specific to volumes go to the generic editor.
// A null s returns 1.
int rt_edit_vol_edit(struct rt_edit *s) {
    if (!s) return 1;
    switch (s->edflag) {
        case ECMD_VOL_VOXEL_SIZE:
            return cell_size(s, vol_of(s));
        case ECMD_VOL_FILE_SIZE:
            return file_size(s, vol_of(s));
        case ECMD_VOL_THRESHOLD_LOW:
            return threshold(s, &vol_of(s)->lo);
        case ECMD_VOL_THRESHOLD_HIGH:
            return threshold(s, &vol_of(s)->hi);
        case ECMD_VOL_FILE_NAME:
            return file_name(s, vol_of(s));
        default:
            return rt_edit_generic_edit(s);
    }
}

// Mouse movement scales for the codes in kScaling, and other modes get the generic handling. A
// null argument returns 1.
int rt_edit_vol_edit_xy(struct rt_edit *s, const vect_t mousevec) {
    if (!s || !mousevec) return 1;
    if (one_of(s->edflag, kScaling, 4)) return mouse_scale(s, mousevec);
    return rt_edit_generic_xy(s, mousevec);
}

}  // extern "C"
