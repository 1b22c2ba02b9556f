// Displacement maps, extruded bitmaps and voxel volumes over data files or binary objects.

#include <dbwrite/wdb.h>
#include <tracer/functab.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/vol.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "prim/record.h"

namespace {

// A null matrix places the solid as it is.
void copy_placement(mat_t out, const matp_t mat) {
    if (mat) {
        MAT_COPY(out, mat);
    } else {
        // Without this the matrix would stay all zeros, as new_record left it, and that is no
        // identity.
        MAT_IDN(out);
    }
}

// Shared by the file and the object variant, which differ in the datasrc character alone. A null
// source name becomes an empty string.
int write_dsp(struct rt_wdb *wdbp, const char *name, const char *source_name, size_t xdim,
              size_t ydim, const matp_t mat, char datasrc) {
    auto *dsp = new_record<rt_dsp_internal>(RT_DSP_INTERNAL_MAGIC, "rt_dsp_internal");
    zu_vls_init(&dsp->dsp_name);
    zu_vls_strcpy(&dsp->dsp_name, source_name ? source_name : "");
    // The counts are held in 32 bits, so both dimensions must be below 2^32 to be stored
    // unchanged.
    dsp->dsp_xcnt = (uint32_t)xdim;
    dsp->dsp_ycnt = (uint32_t)ydim;
    copy_placement(dsp->dsp_stom, mat);
    dsp->dsp_datasrc = datasrc;
    return wdb_export(wdbp, name, dsp, ID_DSP, mk_conv2mm);
}

// The bitmap counterpart of write_dsp, with tallness stored as the depth of the extrusion.
int write_ebm(struct rt_wdb *wdbp, const char *name, const char *source_name, size_t xdim,
              size_t ydim, fastf_t tallness, const matp_t mat, char datasrc) {
    auto *ebm = new_record<rt_ebm_internal>(RT_EBM_INTERNAL_MAGIC, "rt_ebm_internal");
    // The file field has a fixed size, so the copy is bounded by RT_EBM_NAME_LEN. The name in
    // write_dsp is a growing string and needs no such limit.
    zu_strlcpym(ebm->file, source_name ? source_name : "", RT_EBM_NAME_LEN, "rt_ebm_internal");
    ebm->w = (uint32_t)xdim;
    ebm->n = (uint32_t)ydim;
    ebm->d = tallness;
    copy_placement(ebm->mat, mat);
    ebm->src = datasrc;
    return wdb_export(wdbp, name, ebm, ID_EBM, mk_conv2mm);
}

}  // namespace

extern "C" {

int mk_dsp(struct rt_wdb *wdbp, const char *name, const char *file, size_t xdim, size_t ydim,
           const matp_t mat) {
    // The source stays unset; the terrain's export stores that as a file source.
    return write_dsp(wdbp, name, file, xdim, ydim, mat, 0);
}

// The character 'o' marks the name as that of a binary object in the database and not of a file on
// disk.
int mk_dsp_obj(struct rt_wdb *wdbp, const char *name, const char *obj, size_t xdim, size_t ydim,
               const matp_t mat) {
    return write_dsp(wdbp, name, obj, xdim, ydim, mat, 'o');
}

int mk_ebm(struct rt_wdb *wdbp, const char *name, const char *file, size_t xdim, size_t ydim,
           fastf_t tallness, const matp_t mat) {
    // The bitmap's source is named outright: a file.
    return write_ebm(wdbp, name, file, xdim, ydim, tallness, mat, 'f');
}

int mk_ebm_obj(struct rt_wdb *wdbp, const char *name, const char *obj, size_t xdim, size_t ydim,
               fastf_t tallness, const matp_t mat) {
    return write_ebm(wdbp, name, obj, xdim, ydim, tallness, mat, 'o');
}

// Here the caller chooses the source character, so one function covers files and objects alike. It
// is stored as passed, without a check against the known kinds.
int mk_vol(struct rt_wdb *wdbp, const char *name, char datasrc, const char *file, size_t xdim,
           size_t ydim, size_t zdim, size_t lo, size_t hi, const vect_t cellsize,
           const matp_t mat) {
    auto *vol = new_record<rt_vol_internal>(RT_VOL_INTERNAL_MAGIC, "rt_vol_internal");
    vol->src = datasrc;
    // Bounded by the fixed size of the field, as in write_ebm.
    zu_strlcpym(vol->file, file ? file : "", RT_VOL_NAME_LEN, "rt_vol_internal");
    vol->w = (uint32_t)xdim;
    vol->n = (uint32_t)ydim;
    // In a volume d is a cell count, the third dimension. In the bitmap record the field of that
    // name holds a length.
    vol->d = (uint32_t)zdim;
    vol->lo = (uint32_t)lo;
    vol->hi = (uint32_t)hi;
    // The cell size has one value per axis, so cells need not be cubes. It is not tested for zero.
    VMOVE(vol->size, cellsize);
    copy_placement(vol->mat, mat);
    return wdb_export(wdbp, name, vol, ID_VOL, mk_conv2mm);
}

}  // extern "C"
