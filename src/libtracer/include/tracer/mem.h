#pragma once
// The region-id colour tables (one per database and one for the process) and the free-space map
// of a database file.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct zu_vls;

/// One colour-table entry: region identifiers low..high (inclusive) take the colour r, g, b.
struct mater {
    int64_t low;
    int64_t high;
    unsigned char r;
    unsigned char g;
    unsigned char b;
    int64_t file_addr;   ///< address of the v4 colour record it came from; 0 otherwise
    struct mater *next;  ///< next entry, in increasing order of low
};

/// One free block of a database file.
struct mem_map {
    struct mem_map *next;  ///< next block, in increasing order of m_addr
    size_t m_size;         ///< bytes (v5) or records (v4)
    int64_t m_addr;        ///< offset of the block
};

// ---- Colour table of one database ----

/// Inserts an entry (owned by the table from now on) into the database's table.
RT_EXPORT void db_mater_insert(struct db_i *dbip, struct mater *newp);

/// Allocates an entry with these values and inserts it into the database's table.
RT_EXPORT void db_mater_add(struct db_i *dbip, int64_t low, int64_t high, int r, int g, int b,
                            int64_t file_addr);

/// Appends the text form of the database's table ("{low high r g b} " per entry).
RT_EXPORT void db_mater_to_vls(struct zu_vls *str, const struct db_i *dbip);

/// The database's table, or the process-wide table when the database has none.
RT_EXPORT struct mater *db_mater_head(const struct db_i *dbip);

/// Replaces the database's table pointer; the old list is not freed.
RT_EXPORT void db_mater_set_head(struct db_i *dbip, struct mater *mp);

/// A new copy of the database's table.
RT_EXPORT struct mater *db_mater_dup(const struct db_i *dbip);

/// Frees every entry of the database's table and leaves it empty.
RT_EXPORT void db_mater_free(struct db_i *dbip);

/// Parses "{low high r g b}" entries of a text into the database's table: 0 at the end of the
/// text, or the number of fields read of an incomplete entry.
RT_EXPORT int db5_import_color_table(struct db_i *dbip, const char *cp);

/// Stores the database's table as the "regionid_colortable" attribute of _GLOBAL.
RT_EXPORT int db5_put_color_table(struct db_i *dbip);

// ---- The process-wide colour table ----

/// The process-wide table.
RT_EXPORT struct mater *rt_material_head(void);

/// Replaces the process-wide table pointer; the old list is not freed.
RT_EXPORT void rt_new_material_head(struct mater *mp);

/// A new copy of the process-wide table.
RT_EXPORT struct mater *rt_dup_material_head(void);

/// Frees the process-wide table and leaves it empty.
RT_EXPORT void rt_color_free(void);

/// Inserts an entry (owned by the table from now on) into the process-wide table.
RT_EXPORT void rt_insert_color(struct mater *newp);

/// Allocates an entry with these values and inserts it into the process-wide table.
RT_EXPORT void rt_color_addrec(int64_t low, int64_t high, int r, int g, int b, int64_t file_addr);

/// Appends the text form of the process-wide table.
RT_EXPORT void rt_vls_color_map(struct zu_vls *str);

// ---- Free-space map ----

/// Cuts size units from the front of the first block large enough: its address, or 0.
RT_EXPORT size_t rt_memalloc(struct mem_map **pp, size_t size);

/// Removes a whole block (exact size first, else the smallest larger) and returns its entry, valid
/// until the next map call; null when none fits.
RT_EXPORT struct mem_map *rt_memalloc_nosplit(struct mem_map **pp, size_t size);

/// Returns size units at addr to the map, merging with neighbouring blocks.
RT_EXPORT void rt_memfree(struct mem_map **pp, size_t size, int64_t addr);

/// Moves every block of the map into the spare-entry pool; the map becomes empty.
RT_EXPORT void rt_mempurge(struct mem_map **pp);

/// Frees the spare-entry pool.
RT_EXPORT void rt_memclose(void);

ZU_EXTERN_C_END
