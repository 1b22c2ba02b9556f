#pragma once
// Sphere maps: one fixed-size cell per patch of a sphere, rows of latitude whose cell counts follow
// the cosine of the latitude, with raw-cell and RGB-image files.
#include <stdint.h>
#include <zn/defines.h>

#ifndef ZN_SPM_MAP_MAGIC
/** Magic number of a valid zn_spm_map_t. */
#define ZN_SPM_MAP_MAGIC 0x41278678u
#endif

/** A sphere map: ny rows of latitude, row r holding nx[r] cells of elsize bytes each. */
typedef struct zn_spm_map {
    uint32_t magic;       /**< ZN_SPM_MAP_MAGIC while the map is valid */
    int ny;               /**< number of latitude rows */
    int *nx;              /**< number of cells in each row */
    int elsize;           /**< bytes per cell */
    unsigned char **xbin; /**< address of the first byte of each row */
    unsigned char *_data; /**< all cells, row 0 first, zero-filled at creation */
} zn_spm_map_t;

/** Ends the process through zu_badmagic unless the pointer is a valid sphere map. */
#define ZN_CK_SPM_MAP(_p) ZU_CK_MAGIC(_p, ZN_SPM_MAP_MAGIC, "spm.h zn_spm_map_t")

ZU_EXTERN_C_BEGIN

/** New map with N cells on the equator rows and N / 2 rows; null unless N is a positive multiple
 *  of 4 and elsize is positive. */
ZN_EXPORT zn_spm_map_t *zn_spm_init(int N, int elsize);
/** Releases the map and everything it owns. */
ZN_EXPORT void zn_spm_free(zn_spm_map_t *mp);
/** Address of the first byte of the cell at longitude fraction u and pole-to-pole fraction v. */
ZN_EXPORT unsigned char *zn_spm_get(const zn_spm_map_t *mp, double u, double v);
/** Copies the elsize bytes of the cell at (u, v) into valp. */
ZN_EXPORT void zn_spm_read(const zn_spm_map_t *mp, unsigned char *valp, double u, double v);
/** Copies elsize bytes from valp into the cell at (u, v). */
ZN_EXPORT void zn_spm_write(zn_spm_map_t *mp, const unsigned char *valp, double u, double v);
/** Fills every cell from a raw cell file ("-" is standard input); 0, or -1 on failure. */
ZN_EXPORT int zn_spm_load(zn_spm_map_t *mapp, const char *filename);
/** Writes every cell to a raw cell file ("-" is standard output); 0, or -1 on failure. */
ZN_EXPORT int zn_spm_save(const zn_spm_map_t *mapp, const char *filename);
/** Fills the RGB cells with block averages of a headerless width x height RGB image; 0 or -1. */
ZN_EXPORT int zn_spm_pix_load(zn_spm_map_t *mapp, const char *filename, int nx, int ny);
/** Writes a headerless width x height RGB image sampled from the map; 0 or -1. */
ZN_EXPORT int zn_spm_pix_save(const zn_spm_map_t *mapp, const char *filename, int nx, int ny);
/** Logs the map's cell size, row count and data address, and with verbose each row. */
ZN_EXPORT void zn_spm_dump(const zn_spm_map_t *mp, int verbose);

ZU_EXTERN_C_END
