// GDAL plug-in: "GDAL Reader" imports an elevation raster as a displacement-map terrain: the
// heights as a uniform array of unsigned 16-bit samples (B.data) and the displacement map that
// places them (B.s). Unless told otherwise the raster is first reprojected to the UTM zone of
// its centre, so that its horizontal units are metres.
//
// PROJ_LIB is set to the installation's proj folder only when it is unset and that folder holds
// proj.db; otherwise the system's PROJ finds its own data. Both spatial references of the centre
// computation use the traditional GIS axis order (longitude first). A warped or in-memory
// dataset that cannot be made stops the read with "unable to reproject". The "projection"
// option is accepted and has no effect. The samples are handed to the array writer in host
// order: the stored form of the array is big-endian already.

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <conv/gcv.h>
#include <dbwrite/wdb.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/opt.h>
#include <zu/path.h>
#include <zu/units.h>
#include <zu/vls.h>

namespace {

constexpr uint32_t kMimeGdal = 17;  // ZU_MIME_MODEL_VND_GDAL
// No UTM zone can have this value (they run from 1 to 60), so gdal_read can tell a zone that was
// asked for from none at all.
constexpr int kNoZone = INT_MAX;

struct gdal_read_options {
    const char *projection;
    int32_t center;
    int32_t zone;
};

// Bundles the handles of one read and releases nothing by itself: once hDataset is open, each
// return from gdal_read has to close it first.
struct conversion_state {
    const gcv_opts *gcv_options;
    const gdal_read_options *options;
    const char *input_file;
    rt_wdb *wdbp;
    GDALDatasetH hDataset;
};

// Registration comes first because GDALOpenEx can only recognise formats whose drivers are
// registered. The trial open asks for raster data, and its handle is closed at once; gdal_read
// opens the file again for itself.
int gdal_can_read(const char *data) {
    GDALAllRegister();
    if (!data) return 0;
    if (!zu_file_exists(data, nullptr)) return 0;
    GDALDatasetH ds = GDALOpenEx(data, GDAL_OF_RASTER, nullptr, nullptr, nullptr);
    if (!ds) return 0;
    GDALClose(ds);
    return 1;
}

// The descriptions hold pointers into the option record, so parsed values land straight in it and
// the record must outlive the table. The table has one entry more than there are options, and that
// entry stays zeroed to mark the end.
void create_opts(zu_opt_desc **desc, void **data) {
    auto *o = static_cast<gdal_read_options *>(zu_calloc(1, sizeof(gdal_read_options), "options_data"));
    o->projection = nullptr;
    o->center = 0;
    o->zone = kNoZone;
    auto *d = static_cast<zu_opt_desc *>(zu_calloc(4, sizeof(zu_opt_desc), "gdal option descriptions"));
    d[0] = {"c", "center", "", nullptr, &o->center, "Center the dsp terrain at global (0,0)"};
    d[1] = {"", "utm-zone", "zone", zu_opt_int, &o->zone, "When performing UTM project use the specified zone."};
    d[2] = {"", "projection", "proj", zu_opt_str, &o->projection,
            "Projection to apply to the terrain data before exporting to a .g file"};
    *desc = d;
    *data = o;
}

void free_opts(void *data) {
    zu_free(data, "options_data");
}

void log_info(GDALDatasetH ds) {
    // GDALInfo allocates the text and leaves its release to the caller.
    if (char *info = GDALInfo(ds, nullptr)) {
        zu_log("%s", info);
        VSIFree(info);
    }
}

void log_minmax(GDALDatasetH ds) {
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    if (!band) return;
    double mm[2] = {0.0, 0.0};
    // TRUE accepts an approximate answer, which GDAL may take from overviews or a subset of
    // blocks. The figures are only logged; no geometry depends on them.
    GDALComputeRasterMinMax(band, TRUE, mm);
    zu_log("Elevation Minimum/Maximum: %f, %f\n", mm[0], mm[1]);
}

// The PROJ.4 text of a dataset's projection, or an empty text.
std::string proj4_of(GDALDatasetH ds) {
    std::string out;
    const char *wkt = GDALGetProjectionRef(ds);
    if (!wkt || !*wkt) return out;
    OGRSpatialReference srs(wkt);
    char *p4 = nullptr;
    if (srs.exportToProj4(&p4) == OGRERR_NONE && p4) out = p4;
    // The text belongs to the caller even when the export reports an error, so it is released
    // outside the success test, after being copied.
    if (p4) VSIFree(p4);
    return out;
}

// The centre of the dataset in geographic coordinates; false when it cannot be computed.
bool dataset_center(GDALDatasetH ds, double *lon, double *lat) {
    double g[6];
    if (GDALGetGeoTransform(ds, g) != CE_None) return false;
    const double X = GDALGetRasterXSize(ds), Y = GDALGetRasterYSize(ds);
    // g[0] and g[3] locate the outer corner of the first pixel, and the other four terms are the
    // steps per column and per row. With g[0] = 500000, g[1] = 30, no rotation and 100 columns,
    // the centre is at x = 501500.
    double x = g[0] + g[1] * X / 2 + g[2] * Y / 2;
    double y = g[3] + g[4] * X / 2 + g[5] * Y / 2;
    const char *wkt = GDALGetProjectionRef(ds);
    // Without a projection the centre is passed on untransformed, as if it were already in
    // degrees.
    if (wkt && *wkt) {
        OGRSpatialReferenceH src = OSRNewSpatialReference(wkt);
        OGRSpatialReferenceH geo = src ? OSRCloneGeogCS(src) : nullptr;
        OGRCoordinateTransformationH ct = nullptr;
        if (src && geo) {
            // Without this, a system defined with latitude first would swap the two results, and
            // the zone would be worked out from the latitude.
            OSRSetAxisMappingStrategy(src, OAMS_TRADITIONAL_GIS_ORDER);
            OSRSetAxisMappingStrategy(geo, OAMS_TRADITIONAL_GIS_ORDER);
            CPLPushErrorHandler(CPLQuietErrorHandler);
            ct = OCTNewCoordinateTransformation(src, geo);
            CPLPopErrorHandler();
        }
        // The transformation keeps its own copies of both references, so they can go before it is
        // used.
        if (geo) OSRDestroySpatialReference(geo);
        if (src) OSRDestroySpatialReference(src);
        if (ct) {
            const int ok = OCTTransform(ct, 1, &x, &y, nullptr);
            OCTDestroyCoordinateTransformation(ct);
            if (!ok) return false;
        }
    }
    *lon = x;
    *lat = y;
    zu_log("lat: %f, long: %f\n", *lat, *lon);
    return true;
}

std::string band_unit(GDALDatasetH ds) {
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    const char *u = band ? GDALGetRasterUnitType(band) : nullptr;
    return u ? u : "";
}

// Opens the raster, picks a UTM zone from its centre, warps it, copies the result into memory,
// then writes the sample array, the displacement map naming it and the descriptive attributes.
// Returns 1 on success and 0 when the file cannot be opened, warped or copied.
int gdal_read(gcv_context *context, const gcv_opts *gcv_options, const void *options_data, const char *path) {
    conversion_state state = {};
    state.gcv_options = gcv_options;
    state.options = static_cast<const gdal_read_options *>(options_data);
    state.input_file = path;
    state.wdbp = wdb_dbopen(context->dbip, RT_WDB_TYPE_DB_INMEM);

    // This has to precede the first use of PROJ below, which looks up its database through the
    // environment.
    if (!getenv("PROJ_LIB")) {
        char dir[4096];
        zu_dir(dir, sizeof(dir), ZU_DIR_DATA, "proj", nullptr);
        const std::string db = std::string(dir) + "/proj.db";
        if (zu_file_exists(db.c_str(), nullptr)) {
            setenv("PROJ_LIB", dir, 1);
            zu_log("Setting PROJ_LIB to %s\n", getenv("PROJ_LIB"));
        }
    }

    GDALAllRegister();
    state.hDataset = GDALOpenEx(path, GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr);
    if (!state.hDataset) {
        zu_log("GDAL Reader: error opening input file %s\n", path);
        return 0;
    }
    log_info(state.hDataset);
    log_minmax(state.hDataset);
    // Taken now because the source is closed before the attributes are written.
    const std::string s_srs = proj4_of(state.hDataset);

    // The UTM zone and hemisphere of the raster's centre.
    double lon = 0.0, lat = 0.0;
    const bool have_center = dataset_center(state.hDataset, &lon, &lat);
    int zone = state.options->zone;
    bool reproject = true;
    // A zone given as an option skips the longitude test; the hemisphere still comes from the
    // centre's latitude.
    if (zone == kNoZone) {
        if (have_center && fabs(lon) < 180.0) {
            // Zones are 6 degrees wide and counted from 180 west: longitude -77 gives floor(103 /
            // 6) + 1 = 18. The bound on lon keeps the result within 1 to 60.
            zone = static_cast<int>(floor((lon + 180.0) / 6.0)) + 1;
            zu_log("zone: %d\n", zone);
        } else {
            reproject = false;
        }
    }
    std::string t_srs, unit;
    GDALDatasetH warped = nullptr;
    if (reproject) {
        // WGS 84 UTM codes are 326zz in the north and 327zz in the south: zone 18 at latitude 39
        // gives 32618, zone 56 at latitude -33 gives 32756. A latitude of exactly 0 counts as
        // south.
        const int epsg = !have_center ? INT_MAX : (lat > 0.0 ? 32600 + zone : 32700 + zone);
        zu_log("epsg: %d\n", epsg);
        char text[256];
        snprintf(text, sizeof(text), "+init=epsg:%d +zone=%d +proj=utm +no_defs", epsg, zone);
        t_srs = text;
        OGRSpatialReference target;
        char *dst_wkt = nullptr;
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (target.importFromProj4(text) == OGRERR_NONE) target.exportToWkt(&dst_wkt);
        // The warped dataset is virtual: it computes pixels from the source as they are read, so
        // the source must stay open until the copy below is made. The error threshold of 0.0 asks
        // for exact rather than interpolated coordinate transformation.
        if (dst_wkt)
            warped = GDALAutoCreateWarpedVRT(state.hDataset, GDALGetProjectionRef(state.hDataset), dst_wkt,
                                             GRA_CubicSpline, 0.0, nullptr);
        CPLPopErrorHandler();
        if (dst_wkt) VSIFree(dst_wkt);
        if (!warped) {
            zu_log("GDAL Reader: unable to reproject %s\n", path);
            GDALClose(state.hDataset);
            return 0;
        }
        unit = band_unit(warped);
        zu_log("\nTransformed dataset info:\n");
        log_info(warped);
        log_minmax(warped);
    } else {
        unit = band_unit(state.hDataset);
    }
    if (unit.empty()) unit = "m";

    // The (warped or source) raster copied into memory.
    const char *args[] = {"-of", "MEM", nullptr};
    GDALTranslateOptions *topts = GDALTranslateOptionsNew(const_cast<char **>(args), nullptr);
    int usage_error = 0;
    GDALDatasetH mem = GDALTranslate("", warped ? warped : state.hDataset, topts, &usage_error);
    GDALTranslateOptionsFree(topts);
    // The copy holds its own pixels, so the virtual dataset can go, and it goes before the source
    // it reads from.
    if (warped) GDALClose(warped);
    if (!mem) {
        zu_log("GDAL Reader: unable to reproject %s\n", path);
        GDALClose(state.hDataset);
        return 0;
    }
    const std::string f_srs = proj4_of(mem);
    zu_log("\nFinalized dataset info:\n");
    log_info(mem);
    log_minmax(mem);

    // The heights, rows from the south to the north, each from west to east.
    GDALRasterBandH band = GDALGetRasterBand(mem, 1);
    // A missing band yields zero sizes, which leave the sample vector empty and keep the read loop
    // from running.
    const int X = band ? GDALGetRasterBandXSize(band) : 0;
    const int Y = band ? GDALGetRasterBandYSize(band) : 0;
    const size_t count = static_cast<size_t>(X) * static_cast<size_t>(Y);
    std::vector<uint16_t> samples(count, 0);
    // Raster rows normally start in the north, so they are stored in reverse: with Y = 3, raster
    // rows 2, 1, 0 become sample rows 0, 1, 2.
    for (int r = Y - 1, row = 0; r >= 0; --r, ++row) {
        // GDAL converts to the 16-bit type by rounding and clamping: 812.6 becomes 813, -12
        // becomes 0 and 70000 becomes 65535. A row that fails is logged and the import goes on.
        if (GDALRasterIO(band, GF_Read, 0, r, X, 1, samples.data() + static_cast<size_t>(row) * X, X, 1,
                         GDT_UInt16, 0, 0) != CE_None)
            zu_log("GDAL read error for band scanline %d\n", row);
    }

    double g[6];
    // These stay zero when the raster has no geotransform, which also makes the horizontal scale
    // zero.
    double half_w = 0.0, half_h = 0.0, west = 0.0, bottom = 0.0, pixel = 0.0;
    if (GDALGetGeoTransform(mem, g) == CE_None) {
        half_w = g[1] * X / 2 + g[2] * Y / 2;
        // For a north-up raster g[5] is negative, and so is half_h: 200 rows of -30 give -3000,
        // and bottom lies 6000 below g[3]. The signs used further down rely on this.
        half_h = g[4] * X / 2 + g[5] * Y / 2;
        west = g[0];
        bottom = g[3] + 2 * half_h;
        pixel = g[1];
    }

    zu_vls base;
    zu_vls_init(&base);
    if (!zu_path_component(&base, path, ZU_PATH_COMPONENT_CORE) || !zu_vls_strlen(&base)) zu_vls_strcpy(&base, "dsp");
    const std::string data_name = std::string(zu_vls_addr(&base)) + ".data";
    const std::string dsp_name = std::string(zu_vls_addr(&base)) + ".s";
    zu_vls_free(&base);
    // The array goes in under the name that dsp_name refers to below; an empty raster writes none.
    if (count) mk_binunif(state.wdbp, data_name.c_str(), samples.data(), 15, static_cast<long>(count));
    GDALClose(mem);
    GDALClose(state.hDataset);

    // The displacement map.
    const double U = zu_units_conversion(unit.c_str());
    auto *dsp = static_cast<rt_dsp_internal *>(zu_calloc(1, sizeof(rt_dsp_internal), "rt_dsp_internal"));
    dsp->magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_init(&dsp->dsp_name);
    zu_vls_strcpy(&dsp->dsp_name, data_name.c_str());
    dsp->dsp_datasrc = RT_DSP_SRC_OBJ;
    dsp->dsp_xcnt = static_cast<uint32_t>(X);
    dsp->dsp_ycnt = static_cast<uint32_t>(Y);
    dsp->dsp_smooth = 1;
    dsp->dsp_cuttype = 'a';
    for (int k = 0; k < 16; ++k) dsp->dsp_stom[k] = dsp->dsp_mtos[k] = 0.0;
    // The matrix is stored row by row: 0, 5 and 10 scale column, row and height, while 3 and 7
    // hold the horizontal shift. A 30-unit pixel with U = 1000 gives a step of 30000.
    dsp->dsp_stom[0] = dsp->dsp_stom[5] = pixel * U;
    dsp->dsp_stom[10] = U;
    dsp->dsp_stom[15] = 1.0;
    // The inverse of the scale alone (a zero scale, from an unknown unit, stays zero).
    const double d[4] = {dsp->dsp_stom[0], dsp->dsp_stom[5], dsp->dsp_stom[10], 1.0};
    // Index 5 * k walks the diagonal: 0, 5, 10, 15.
    for (int k = 0; k < 4; ++k) dsp->dsp_mtos[5 * k] = d[k] != 0.0 ? 1.0 / d[k] : 0.0;
    if (state.options->center) {
        // The map's origin is its south-west corner, so centring moves it back by half its extent.
        // half_h is already negative for a north-up raster, hence no minus sign on the next line.
        dsp->dsp_stom[3] = -(half_w * U);
        dsp->dsp_stom[7] = half_h * U;
    } else {
        dsp->dsp_stom[3] = west * U;
        dsp->dsp_stom[7] = bottom * U;
    }
    wdb_export(state.wdbp, dsp_name.c_str(), dsp, ID_DSP, 1.0);

    // Attributes attach to a stored object, so this follows the export. The object's present
    // attributes are loaded first and the new ones added to them; if that fails, the terrain stays
    // without them and the read still succeeds.
    if (directory *dp = db_lookup(context->dbip, dsp_name.c_str(), 0)) {
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_get_attributes(context->dbip, &avs, dp) == 0) {
            char buf[512];
            zu_avs_add(&avs, "s_srs", s_srs.c_str());
            zu_avs_add(&avs, "t_srs", t_srs.c_str());
            zu_avs_add(&avs, "f_srs", f_srs.c_str());
            // Lengths are recorded in the raster's own unit, not multiplied by U; fabs removes the
            // sign a north-up half_h carries.
            snprintf(buf, sizeof(buf), "%f %s", fabs(2 * half_w), unit.c_str());
            zu_avs_add(&avs, "x_length", buf);
            snprintf(buf, sizeof(buf), "%f %s", fabs(2 * half_h), unit.c_str());
            zu_avs_add(&avs, "y_length", buf);
            if (state.options->center) {
                // Centring takes the true position out of the matrix, so the centre's coordinates
                // are kept here. With g[3] = 4300000 and half_h = -3000, bottom is 4294000 and
                // y_offset 4297000.
                snprintf(buf, sizeof(buf), "%f %s", west + half_w, unit.c_str());
                zu_avs_add(&avs, "x_offset", buf);
                snprintf(buf, sizeof(buf), "%f %s", bottom - half_h, unit.c_str());
                zu_avs_add(&avs, "y_offset", buf);
            }
            db5_update_attributes(dp, &avs, context->dbip);
        }
        zu_avs_free(&avs);
    }
    return 1;
}

const gcv_filter gdal_reader = {"GDAL Reader", GCV_FILTER_READ, kMimeGdal, gdal_can_read,
                                create_opts, free_opts, gdal_read};
// The null entry ends the list.
const gcv_filter *const filters[] = {&gdal_reader, nullptr};
const gcv_plugin plugin = {filters};

}  // namespace

// Returns a pointer to static data, which the caller must not free.
GCV_PLUGIN_EXPORT const gcv_plugin *gcv_plugin_info() {
    return &plugin;
}
