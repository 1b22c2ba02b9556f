#pragma once
// The geometry database: the open-database record db_i, its directory of named objects,
// opening, scanning and closing, object I/O, file space and change callbacks.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <tracer/export.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct zu_mapped_file;
struct zu_vls;
struct mater;
struct mem_map;
struct animate;
struct rt_dir_name_index;
struct db5_raw_internal;
struct db_full_path;
struct rt_comb_internal;
struct rt_db_internal;
struct rt_i;
struct model;
struct zv_mesh_lod_context;
union tree;

/// A signed file offset.
typedef int64_t b_off_t;

/// Debug bits of libtracer, read from LIBTRACER_DEBUG (hexadecimal) when the library loads.
RT_EXPORT extern unsigned int rt_debug;
/// Database trace bit of rt_debug.
#define RT_DEBUG_DB 0x00000010u

/// Named semaphores of the library, registered by the first db_open (0 until then).
RT_EXPORT extern int LIBTRACER_SEM_USES;  ///< guards dbi_uses
RT_EXPORT extern int RT_SEM_WORKER;
RT_EXPORT extern int RT_SEM_RESULTS;
RT_EXPORT extern int RT_SEM_MODEL;
RT_EXPORT extern int RT_SEM_TREE0;
RT_EXPORT extern int RT_SEM_TREE1;
RT_EXPORT extern int RT_SEM_TREE2;
RT_EXPORT extern int RT_SEM_TREE3;

/// Number of hash chains of a directory.
#define RT_DBNHASH 8192
/// The chain of a hash value.
#define RT_DBHASH(sum) ((size_t)(sum) & (RT_DBNHASH - 1))

/// Address of an entry that has no storage in the file.
#define RT_DIR_PHONY_ADDR ((b_off_t)-1)

/// Directory entry flags.
#define RT_DIR_SOLID 0x1      ///< a primitive
#define RT_DIR_COMB 0x2       ///< a combination
#define RT_DIR_REGION 0x4     ///< a combination that is a region (always with RT_DIR_COMB)
#define RT_DIR_HIDDEN 0x8     ///< hidden from listings
#define RT_DIR_NON_GEOM 0x10  ///< a binary object
#define RT_DIR_INMEM 0x100    ///< the object's bytes are held in memory

/// Names of up to this many characters live inside the entry.
#define RT_NAMESIZE 16

/// Magic number of db_tree_state (db_i, directory and rt_wdb use DBI_MAGIC, RT_DIR_MAGIC and
/// RT_WDB_MAGIC of <zu/magic.h>).
#define RT_DBTS_MAGIC 0x64627473u

/// Modes of a writer handle.
#define RT_WDB_TYPE_DB_DEFAULT 0
#define RT_WDB_TYPE_DB_DEFAULT_APPEND_ONLY 1
#define RT_WDB_TYPE_DB_DISK 2
#define RT_WDB_TYPE_DB_DISK_APPEND_ONLY 3
#define RT_WDB_TYPE_DB_INMEM 4
#define RT_WDB_TYPE_DB_INMEM_APPEND_ONLY 5

/// Modes handed to the changed callbacks.
#define DB_CHANGED_MODIFIED 0
#define DB_CHANGED_ADDED 1
#define DB_CHANGED_REMOVED 2

struct db_i;
struct directory;

/// Called as (database, entry, mode, user data) when an entry is written (0), added (1) or about
/// to be removed (2).
typedef void (*dbi_changed_t)(struct db_i *dbip, struct directory *dp, int mode, void *u_data);

/// Called as (database, referring entry, referenced entry or null, referenced name, operator,
/// matrix or null, user data) for each reference found by db_update_nref.
typedef void (*dbi_update_nref_t)(struct db_i *dbip, struct directory *parent_dp,
                                  struct directory *child_dp, const char *child_name, int op,
                                  const fastf_t *mat, void *u_data);

/// One registered changed callback.
struct dbi_changed_clbk {
    dbi_changed_t f;
    void *u_data;
};

/// One registered reference callback.
struct dbi_update_nref_clbk {
    dbi_update_nref_t f;
    void *u_data;
};

/// Colour, temperature and shader that apply while a tree is walked.
struct mater_state {
    float ma_color[3];       ///< red, green, blue in 0..1
    float ma_temperature;    ///< kelvin; 0 means unset
    char ma_has_color;       ///< 1 when ma_color holds a colour
    char ma_color_inherit;   ///< colour claimed by a combination above
    char ma_shader_inherit;  ///< temperature and shader claimed by a combination above
    char *ma_shader;         ///< shader in key=value form (owned), or null
};

/// The state carried while a boolean tree is walked from a top object to its primitives.
struct db_tree_state {
    uint32_t magic;  ///< RT_DBTS_MAGIC
    struct db_i *ts_dbip;
    int ts_sofar;  ///< TS_SOFAR_ bits
    int ts_regionid;
    int ts_aircode;
    int ts_gmater;
    int ts_los;
    struct mater_state ts_mater;
    mat_t ts_mat;  ///< placement accumulated from the top object
    int ts_fastgen;
    struct zu_attribute_value_set ts_attrs;  ///< merged attributes (owned)
    int ts_stop_at_region;
    int (*ts_region_start_func)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                const struct rt_comb_internal *comb, void *client_data);
    union tree *(*ts_region_end_func)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                      union tree *curtree, void *client_data);
    union tree *(*ts_leaf_func)(struct db_tree_state *tsp, const struct db_full_path *pathp,
                                struct rt_db_internal *ip, void *client_data);
    const struct zg_tess_tol *ts_tess_tol;
    const struct zn_tol *ts_dist_tol;
    struct model **ts_m;
    struct rt_i *ts_rti;
};

#define TS_SOFAR_MINUS 0x1
#define TS_SOFAR_INTER 0x2
#define TS_SOFAR_REGION 0x4

/// A writer handle: a database bound to one write mode.
struct rt_wdb {
    struct zu_list l;  ///< magic RT_WDB_MAGIC
    int wdb_type;      ///< RT_WDB_TYPE_ mode
    struct db_i *wdb_dbip;
    struct db_tree_state wdb_initial_tree_state;
    struct zg_tess_tol wdb_ttol;
    struct zn_tol wdb_tol;
    struct zu_vls wdb_name;    ///< first text of the handle's callers
    struct zu_vls wdb_prestr;  ///< second text of the handle's callers
    int wdb_defaults[4];          ///< 1000, 0, 1, 100
    void *wdb_interp;             ///< client pointer
};

/// One named object of a database.
struct directory {
    uint32_t magic;  ///< RT_DIR_MAGIC
    char *d_namep;   ///< d_namebuf or an allocation
    union {
        b_off_t d_addr;  ///< file offset, RT_DIR_PHONY_ADDR without storage
        void *ptr;       ///< the bytes when RT_DIR_INMEM is set
    } d_un;
    struct directory *d_next;  ///< next of the hash chain or of the free list
    struct animate *d_anim;
    int64_t d_uses;
    size_t d_len;  ///< bytes (v5) or 128-byte records (v4)
    int64_t d_nref;
    int d_flags;
    unsigned char d_major_type;
    unsigned char d_minor_type;
    struct zu_list d_use_list;
    char d_namebuf[RT_NAMESIZE];
    void *d_user_data;
};
#define d_addr d_un.d_addr

struct db_io_lock;

/// What the library keeps of an open database beside its public fields.
struct db_i_internal {
    uint32_t magic;  ///< DBI_MAGIC
    struct zv_mesh_lod_context *dbi_lod_context;  ///< mesh level-of-detail cache, or null
    struct mater *dbi_materials;
    struct directory *dbi_hash[RT_DBNHASH];
    FILE *dbi_fp;
    b_off_t dbi_eof;  ///< -1 until measured
    size_t dbi_nrec;
    int dbi_dirbuilt;
    int dbi_uses;
    struct mem_map *dbi_free_map;
    const void *dbi_map_buf;  ///< image of a file opened "r"
    struct zu_mapped_file *dbi_mf;
    struct zu_ptbl dbi_clients;
    int dbi_version;  ///< 5, 4, -4 (flipped v4) or 0 until decided
    struct rt_wdb *dbi_wdbp[4];  ///< handles of modes 2, 3, 4 and 5 (index mode - 2)
    struct zu_ptbl dbi_changed_clbks;
    struct zu_ptbl dbi_update_nref_clbks;
    int dbi_use_comb_instance_ids;
    struct directory *dbi_directory_hd;
    struct zu_ptbl dbi_directory_blocks;
    struct animate *dbi_root_anims;  ///< animations of top objects, in order of addition
    struct rt_dir_name_index *dbi_name_index;  ///< private index of entry names, kept by the directory calls
    int dbi_mesh_lod_processed;  ///< meshes db_mesh_lod_init built entries for in its last run
    int dbi_mesh_lod_found;      ///< meshes db_mesh_lod_init found in its last run
    struct db_io_lock *dbi_io_lock;  ///< orders the file's reads (shared) and writes (alone)
};

/// One open geometry database.
struct db_i {
    uint32_t magic;  ///< DBI_MAGIC
    char *dbi_filename;
    int dbi_read_only;
    double dbi_local2base;
    double dbi_base2local;
    char *dbi_title;
    char **dbi_filepath;
    struct db_i_internal *i;
};

#define RT_CK_DBI(p) ZU_CK_MAGIC(p, DBI_MAGIC, "struct db_i")
#define RT_CK_DIR(p) ZU_CK_MAGIC(p, RT_DIR_MAGIC, "(libtracer)directory")
#define RT_CK_WDB(p) ZU_CK_MAGIC(p, RT_WDB_MAGIC, "rt_wdb")

/// Scan handler: (database, decoded object, address, client data).
typedef void (*db5_scan_handler_t)(struct db_i *dbip, const struct db5_raw_internal *rip,
                                   b_off_t addr, void *client_data);

// ---- Directory ----

/// Hash of a name: the sum of its bytes weighted by position, modulo RT_DBNHASH.
RT_EXPORT int db_dirhash(const char *str);
/// Finds where a name belongs, renaming it to "A_name" ... "Z_name" on a clash; 0 or -1.
RT_EXPORT int db_dircheck(struct db_i *dbip, struct zu_vls *ret_name, int noisy,
                          struct directory ***headp);
/// The entry of a name (or of the last element of a path), or null.
RT_EXPORT struct directory *db_lookup(const struct db_i *dbip, const char *name, int noisy);
/// Adds an entry for an object already placed (or RT_DIR_PHONY_ADDR); the entry or null.
RT_EXPORT struct directory *db_diradd(struct db_i *dbip, const char *name, b_off_t laddr,
                                      size_t len, int flags, void *ptr);
/// Adds an entry with v5 types; the entry or null.
RT_EXPORT struct directory *db_diradd5(struct db_i *dbip, const char *name, b_off_t laddr,
                                       unsigned char major_type, unsigned char minor_type,
                                       unsigned char name_hidden, size_t object_length,
                                       struct zu_attribute_value_set *avs);
/// Adds the entry of a scanned v5 object; client data pointing at the int 1 keeps it in memory.
RT_EXPORT struct directory *db5_diradd(struct db_i *dbip, const struct db5_raw_internal *rip,
                                       b_off_t laddr, void *client_data);
/// Removes an entry from the directory; 0, or -1 when it is not in its chain.
RT_EXPORT int db_dirdelete(struct db_i *dbip, struct directory *dp);
/// Moves an entry to a new name; 0, or -1 when it is not in its chain.
RT_EXPORT int db_rename(struct db_i *dbip, struct directory *dp, const char *newname);
/// The head of hash chain `idx`, null outside 0..RT_DBNHASH-1.
RT_EXPORT struct directory *db_dirptr(const struct db_i *dbip, int idx);
/// Number of directory entries.
RT_EXPORT size_t db_directory_size(const struct db_i *dbip);
/// 1 when any chain holds an entry, else 0.
RT_EXPORT int db_is_directory_non_empty(const struct db_i *dbip);
/// Checks the magic of every entry (fatal when one is bad); 0.
RT_EXPORT int db_ck_directory(const struct db_i *dbip);
/// Logs the whole directory.
RT_EXPORT void db_pr_dir(const struct db_i *dbip);
/// Entries whose flags share a bit with `dir_flags`, that have storage and whose attributes match
/// `avs` (op 2: any query pair present; otherwise every query pair present; a null or empty set
/// matches every candidate). A new table (release with zu_ptbl_free, then zu_free) or null
/// when an object's attributes cannot be read.
RT_EXPORT struct zu_ptbl *db_lookup_by_attr(struct db_i *dbip, int dir_flags,
                                            const struct zu_attribute_value_set *avs, int op);
/// Adds one block of free entries.
RT_EXPORT void db_alloc_dir_block(struct db_i *dbip);
/// Kept for callers of the older interface; does nothing.
RT_EXPORT void db_alloc_directory_block(void *resp);

// ---- Opening, scanning, closing ----

/// Opens a database file: mode "r" read-only and shared, anything else read-write; null on failure.
RT_EXPORT struct db_i *db_open(const char *name, const char *mode);
/// Creates (truncates) a database file of the given version and opens it read-write, built.
RT_EXPORT struct db_i *db_create(const char *name, int version);
/// An empty in-memory v5 database.
RT_EXPORT struct db_i *db_open_inmem(void);
/// An in-memory v5 database holding a _GLOBAL object with title and units.
RT_EXPORT struct db_i *db_create_inmem(void);
/// Hands an external's buffer to an entry as its in-memory bytes; the external is emptied.
RT_EXPORT void db_inmem(struct directory *dp, struct zu_external *ext, int flags,
                        struct db_i *dbip);
/// Builds the directory of a file database; 0 or -1.
RT_EXPORT int db_dirbuild(struct db_i *dbip);
/// Builds the directory from a block of database bytes (copied into the entries); 0 or -1.
RT_EXPORT int db_dirbuild_inmem(struct db_i *dbip, const void *data, b_off_t data_size);
/// Calls the handler for every object of a v5 file database in file order; 0 or -1.
RT_EXPORT int db5_scan(struct db_i *dbip, db5_scan_handler_t handler, void *client_data);
/// Calls the handler for every object of a block of v5 bytes (each handed over as a new copy).
RT_EXPORT int db5_scan_inmem(struct db_i *dbip, db5_scan_handler_t handler, void *client_data,
                             const void *data, b_off_t data_size);
/// 5, 4 or -1.
RT_EXPORT int db_version(struct db_i *dbip);
/// 5, 4 or -1 for a block of bytes.
RT_EXPORT int db_version_inmem(struct db_i *dbip, const void *data, b_off_t data_size);
/// 5 or 4 from the first 8 bytes of a file, else -1.
RT_EXPORT int db_filetype(const char *file_path);
/// Adds one use (and the client, when given); returns the same database.
RT_EXPORT struct db_i *db_clone_dbi(struct db_i *dbip, long *client);
/// Forgets a client, then db_close.
RT_EXPORT void db_close_client(struct db_i *dbip, long *client);
/// Drops one use; the last frees everything.
RT_EXPORT void db_close(struct db_i *dbip);
/// Flushes and syncs the file.
RT_EXPORT void db_sync(struct db_i *dbip);
/// Copies every object of `dbip` into the handle's database; 0 or -1.
RT_EXPORT int db_dump(struct rt_wdb *wdbp, struct db_i *dbip);

// ---- Object I/O ----

/// Reads count bytes at a file offset; 0 or -1.
RT_EXPORT int db_read(const struct db_i *dbip, void *addr, size_t count, b_off_t offset);
/// Opens a read-ahead scope on the calling thread (scopes nest): until the matching
/// db_read_ahead_end, its reads of a file database go through a window of the file read ahead
/// of the first offset asked for, so that reads of neighbouring objects cost one system call.
/// Every write and close through any handle makes the windows stale.
RT_EXPORT void db_read_ahead_begin(const struct db_i *dbip);
/// Closes the calling thread's innermost read-ahead scope; the outermost drops the window.
RT_EXPORT void db_read_ahead_end(const struct db_i *dbip);
/// Makes every thread's read-ahead window stale, as a write does.
RT_EXPORT void db_read_ahead_invalidate(void);
/// Starts loading the first bytes of the object's stored record into the cache, where the
/// record is in memory (an in-memory object, or a database read from its mapped image), so that
/// a read of it a little later finds them there; otherwise, and for a null entry, nothing.
RT_EXPORT void db_prefetch_object(const struct db_i *dbip, const struct directory *dp);
/// Writes count bytes at a file offset; 0 or -1.
RT_EXPORT int db_write(struct db_i *dbip, const void *addr, size_t count, b_off_t offset);
/// Fills a fresh external with the object's bytes; 0 or -1.
RT_EXPORT int db_get_external(struct zu_external *ep, const struct directory *dp,
                              const struct db_i *dbip);
/// Writes an external form as the entry's object; 0 or a negative code.
RT_EXPORT int db_put_external(struct zu_external *ep, struct directory *dp, struct db_i *dbip);
/// The v5 case of db_put_external.
RT_EXPORT int db_put_external5(struct zu_external *ep, struct directory *dp, struct db_i *dbip);
/// Makes sure a v5 external carries the given name; 0 or -1.
RT_EXPORT int db_wrap_v5_external(struct zu_external *ep, const char *name);

// ---- File space ----

/// Gives the entry storage of exactly ep->ext_nbytes bytes; the caller writes it afterwards.
RT_EXPORT int db5_realloc(struct db_i *dbip, struct directory *dp, struct zu_external *ep);
/// Marks `length` bytes at the entry's address as a free-storage object; 0 or -1.
RT_EXPORT int db5_write_free(struct db_i *dbip, struct directory *dp, size_t length);
/// Gives up the entry's storage; the entry stays. 0 or negative.
RT_EXPORT int db_delete(struct db_i *dbip, struct directory *dp);
/// No longer supported; -1.
RT_EXPORT int db_delrec(struct db_i *dbip, struct directory *dp, int recnum);

/// A place for an object's new bytes, taken without giving up the old ones.
struct db5_placement {
    b_off_t addr;      ///< where the new bytes go
    size_t len;        ///< their length
    b_off_t old_eof;   ///< dbi_eof before the place was taken
    int from_end;      ///< 1 when taken at the end of the file
    int from_map;      ///< 1 when taken from the free-space map
    int in_place;      ///< 1 when the object keeps its address
};

/// Finds file space for ep without touching the entry's current bytes; 0 or -1.
RT_EXPORT int db5_reserve(struct db_i *dbip, struct directory *dp, const struct zu_external *ep,
                          struct db5_placement *pl);
/// After the new bytes are written at pl->addr: gives the old bytes up and moves the entry; 0 or -1.
RT_EXPORT int db5_commit(struct db_i *dbip, struct directory *dp, const struct db5_placement *pl);
/// After a failed write: returns the place; the entry keeps its old address and bytes.
RT_EXPORT void db5_abandon(struct db_i *dbip, const struct db5_placement *pl);

// ---- Reference counts and change callbacks ----

/// Registers a changed callback; 0, or -1 for a null database or function.
RT_EXPORT int db_add_changed_clbk(struct db_i *dbip, dbi_changed_t c, void *u_data);
/// Removes the records of that function (and user data, when non-null); the number removed or -1.
RT_EXPORT int db_rm_changed_clbk(struct db_i *dbip, dbi_changed_t c, void *u_data);
/// Registers a reference callback; 0, or -1 for a null database or function.
RT_EXPORT int db_add_update_nref_clbk(struct db_i *dbip, dbi_update_nref_t c, void *u_data);
/// Removes reference callbacks as db_rm_changed_clbk does.
RT_EXPORT int db_rm_update_nref_clbk(struct db_i *dbip, dbi_update_nref_t c, void *u_data);
/// Recounts d_nref of every entry and reports the references to the reference callbacks.
RT_EXPORT void db_update_nref(struct db_i *dbip);
/// Calls every changed callback with (entry, mode).
RT_EXPORT void db_run_changed_clbks(struct db_i *dbip, struct directory *dp, int mode);

// ---- Mesh level-of-detail cache ----
// The calls act only while a context is set (db_mesh_lod_context_set); the caller owns it, and
// db_close never destroys it.

struct zv_mesh_lod;

/// Sets the database's mesh level-of-detail context (null unsets it); returns the previous one.
RT_EXPORT struct zv_mesh_lod_context *db_mesh_lod_context_set(struct db_i *dbip,
                                                              struct zv_mesh_lod_context *ctx);
/// Builds the level-of-detail entries of every BoT of the database that has none; `verbosity`
/// above 0 reports progress.
RT_EXPORT void db_mesh_lod_init(struct db_i *dbip, int verbosity);
/// (Re)builds the entry of one BoT: 0 on success and for names that are not BoTs or not found,
/// 1 on failure or without a context.
RT_EXPORT int db_mesh_lod_update(struct db_i *dbip, const char *name);
/// Removes every entry of the database's context.
RT_EXPORT void db_mesh_lod_clear(struct db_i *dbip);
/// The level-of-detail record of a BoT (released with zv_mesh_lod_destroy), or null when the name
/// has no entry.
RT_EXPORT struct zv_mesh_lod *db_mesh_lod_get(struct db_i *dbip, const char *name);

ZU_EXTERN_C_END
