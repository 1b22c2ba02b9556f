// Opening, creating, cloning and closing databases, and deciding their format version.

#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <tracer/anim.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/path.h>
#include <zu/semaphore.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "dir_private.h"
#include "io_private.h"
#include "v4_private.h"

extern "C" {
// Makes database handles, from files or in memory, counts their holders and takes a handle down
// when the last one closes it. new_dbi gives a handle its first use; an open then adds the file or
// title, the format version and the writer handles. A repeated read-only open can get the same
// handle back through the apbuf of the file mapping, so the use count, changed under
// LIBTRACER_SEM_USES, tells db_close when to release anything. dbi_version is 0 until the format
// is decided, and a nonzero value keeps db_version from reading the header again.
unsigned int rt_debug = 0;
int LIBTRACER_SEM_USES = 0;
int RT_SEM_WORKER = 0;
int RT_SEM_RESULTS = 0;
int RT_SEM_MODEL = 0;
int RT_SEM_TREE0 = 0;
int RT_SEM_TREE1 = 0;
int RT_SEM_TREE2 = 0;
int RT_SEM_TREE3 = 0;
}

namespace {

const char kUntitled[] = "Untitled Zarvik Database";
const char kDbiLabel[] = "struct db_i";
const char kDbiInternalLabel[] = "struct db_i_internal";
const char kWdbLabel[] = "struct rt_wdb";
const char kNameLabel[] = "dbi_filename";
const char kFilepathLabel[] = "dbi_filepath";
const char kTitleLabel[] = "dbi_title";

// Runs when the library is loaded, so the flags are in place before the first open. The value is
// read as hexadecimal: LIBTRACER_DEBUG=10 sets rt_debug to 16. An unset or empty variable leaves
// it at 0.
__attribute__((constructor)) void read_debug_flags() {
    const char *s = getenv("LIBTRACER_DEBUG");
    if (s && *s) rt_debug = (unsigned int)strtoul(s, NULL, 16);
}

// An id of 0 means not yet registered. A nonzero id is kept, so open, clone and close can all call
// this and share one semaphore.
void register_one(int *sem, const char *name) {
    if (*sem == 0) *sem = zu_semaphore_register(name);
}

void register_semaphores() {
    register_one(&LIBTRACER_SEM_USES, "LIBTRACER_SEM_USES");
    register_one(&RT_SEM_WORKER, "RT_SEM_WORKER");
    register_one(&RT_SEM_RESULTS, "RT_SEM_RESULTS");
    register_one(&RT_SEM_MODEL, "RT_SEM_MODEL");
    register_one(&RT_SEM_TREE0, "RT_SEM_TREE0");
    register_one(&RT_SEM_TREE1, "RT_SEM_TREE1");
    register_one(&RT_SEM_TREE2, "RT_SEM_TREE2");
    register_one(&RT_SEM_TREE3, "RT_SEM_TREE3");
}

int comb_instance_ids_from_env() {
    const char *s = getenv("LIBTRACER_USE_COMB_INSTANCE_SPECIFIERS");
    // Just the exact text 1 turns this on; an unset variable or a value such as 01 or yes gives 0.
    return (s && strcmp(s, "1") == 0) ? 1 : 0;
}

// A zeroed db_i with its internal record, tables and magic numbers set.
struct db_i *new_dbi() {
    // The zeroed memory matters: dbi_version 0 means undecided, and null file, mapping and writer
    // pointers tell the clean-up code that there is nothing to release there.
    struct db_i *dbip = (struct db_i *)zu_calloc(1, sizeof(struct db_i), kDbiLabel);
    dbip->i = (struct db_i_internal *)zu_calloc(1, sizeof(struct db_i_internal), kDbiInternalLabel);
    dbip->i->magic = DBI_MAGIC;
    dbip->i->dbi_eof = -1;
    dbip->dbi_local2base = 1.0;
    dbip->dbi_base2local = 1.0;
    dbip->i->dbi_uses = 1;
    dbip->i->dbi_use_comb_instance_ids = comb_instance_ids_from_env();
    zu_ptbl_init(&dbip->i->dbi_clients, 128, "dbi_clients");
    zu_ptbl_init(&dbip->i->dbi_changed_clbks, 8, "dbi_changed_clbks");
    zu_ptbl_init(&dbip->i->dbi_update_nref_clbks, 8, "dbi_update_nref_clbks");
    zu_ptbl_init(&dbip->i->dbi_directory_blocks, 8, "dbi_directory_blocks");
    db_io_lock_make(dbip->i);
    dbip->magic = DBI_MAGIC;
    return dbip;
}

// Frees what new_dbi made and what an open added before the database was handed out.
void free_dbi_shell(struct db_i *dbip) {
    rt_dir_free_entry_storage(dbip);
    rt_dir_index_free(dbip);
    zu_ptbl_free(&dbip->i->dbi_clients);
    zu_ptbl_free(&dbip->i->dbi_changed_clbks);
    zu_ptbl_free(&dbip->i->dbi_update_nref_clbks);
    if (dbip->dbi_filepath) {
        // The walk ends at a null pointer. set_file_path allocates three zeroed slots and fills at
        // most two, so the end is there even when it gave up after the first.
        for (char **p = dbip->dbi_filepath; *p; p++) zu_free(*p, kFilepathLabel);
        zu_free(dbip->dbi_filepath, kFilepathLabel);
    }
    zu_free(dbip->dbi_filename, kNameLabel);
    zu_free(dbip->dbi_title, kTitleLabel);
    dbip->magic = 0x10101010u;
    dbip->i->magic = 0x10101010u;
    db_io_lock_free(dbip->i);
    zu_free(dbip->i, kDbiInternalLabel);
    zu_free(dbip, kDbiLabel);
}

void make_writer(struct db_i *dbip, int mode) {
    struct rt_wdb *wdbp = (struct rt_wdb *)zu_calloc(1, sizeof(struct rt_wdb), kWdbLabel);
    wdb_init(wdbp, dbip, mode);
    // The slot is the distance from RT_WDB_TYPE_DB_DISK, so that mode lands in slot 0. db_close
    // goes over four slots, which limits the modes that may be passed here.
    dbip->i->dbi_wdbp[mode - RT_WDB_TYPE_DB_DISK] = wdbp;
}

void free_writer(struct rt_wdb *wdbp) {
    if (!wdbp) return;
    zu_list_dequeue(&wdbp->l);
    wdbp->l.magic = 0;
    wdbp->wdb_type = 0;
    zu_vls_free(&wdbp->wdb_name);
    zu_vls_free(&wdbp->wdb_prestr);
    if (wdbp->wdb_initial_tree_state.ts_attrs.magic == ZU_AVS_MAGIC)
        zu_avs_free(&wdbp->wdb_initial_tree_state.ts_attrs);
    zu_free(wdbp, kWdbLabel);
}

// Sets dbi_filepath and dbi_filename from the name as passed; false when no directory is known.
bool set_file_path(struct db_i *dbip, const char *name) {
    char *real = zu_file_realpath(name, NULL);
    char *dir = zu_path_dirname(real ? real : name);
    zu_free(real, "zu_file_realpath");
    char **fp = (char **)zu_calloc(3, sizeof(char *), kFilepathLabel);
    fp[0] = zu_strdupm(".", kFilepathLabel);
    dbip->dbi_filepath = fp;
    // For a name that resolves to /data/a.g the search list becomes the dot, /data and the closing
    // null. dbi_filename keeps the name as passed, even when it was a relative one.
    if (dir && dir[0] == '/') {
        fp[1] = zu_strdupm(dir, kFilepathLabel);
        zu_free(dir, "zu_path_dirname");
        dbip->dbi_filename = zu_strdupm(name, kNameLabel);
        return true;
    }
    zu_free(dir, "zu_path_dirname");
    char *cwd = zu_getcwd(NULL, 1024);
    // With no absolute directory the current one is used instead. If that is unknown too, the
    // caller must give up, and what dbip already holds is left for free_dbi_shell.
    if (!cwd || cwd[0] == '\0' || strcmp(cwd, ".") == 0) {
        zu_free(cwd, "zu_getcwd");
        return false;
    }
    fp[1] = zu_strdupm(cwd, kFilepathLabel);
    struct zu_vls full;
    zu_vls_init(&full);
    zu_vls_sprintf(&full, "%s/%s", cwd, name);
    dbip->dbi_filename = zu_vls_strgrab(&full);
    zu_free(cwd, "zu_getcwd");
    return true;
}

int version_of_header(const unsigned char *hdr) {
    if (db5_header_is_valid(hdr)) return 5;
    if (hdr[0] == 'I') return 4;
    return -1;
}

}  // namespace

extern "C" {

// A version already decided is returned without touching the file, as a magnitude, since the
// stored value can be negative. Otherwise the header decides, and -1 means no file, fewer than
// eight bytes or an unknown format.
int db_version(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    if (dbip->i->dbi_version != 0) return abs(dbip->i->dbi_version);
    if (!dbip->i->dbi_fp) return -1;
    unsigned char hdr[8];
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    // Seeking and reading move the shared position of the stream, so they stay under one
    // semaphore. The second rewind puts the position back at the start even after a short read.
    rewind(dbip->i->dbi_fp);
    size_t got = fread(hdr, 1, sizeof(hdr), dbip->i->dbi_fp);
    rewind(dbip->i->dbi_fp);
    zu_semaphore_release(ZU_SEM_SYSCALL);
    if (got != sizeof(hdr)) {
        zu_log("ERROR: file (%s) too short to be a Zarvik database\n",
               dbip->dbi_filename ? dbip->dbi_filename : "unknown");
        return -1;
    }
    return version_of_header(hdr);
}

int db_version_inmem(struct db_i *dbip, const void *data, b_off_t data_size) {
    RT_CK_DBI(dbip);
    if (dbip->i->dbi_version != 0) return abs(dbip->i->dbi_version);
    if (!data || data_size < 8) {
        zu_log("ERROR: data chunk too short to be a Zarvik database\n");
        return -1;
    }
    return version_of_header((const unsigned char *)data);
}

int db_filetype(const char *file_path) {
    if (!file_path) return -1;
    FILE *fp = fopen(file_path, "rb");
    if (!fp) return -1;
    unsigned char hdr[8];
    size_t got = fread(hdr, 1, sizeof(hdr), fp);
    fclose(fp);
    if (got != sizeof(hdr)) return -1;
    if (db5_header_is_valid(hdr)) return 5;
    // Byte 1 is not looked at, but bytes 2 and 3 must be v and 4. This is a narrower test than
    // version_of_header makes, which goes by the first byte.
    if (hdr[0] == 'I' && hdr[2] == 'v' && hdr[3] == '4') return 4;
    return -1;
}

// The exact mode r gives a read-only database on a file mapping; null or other text means read and
// write. The file must exist, because r+b does not create one. On failure everything acquired so
// far is released and null returned. The directory of objects is not built here; db_create calls
// db_dirbuild itself.
struct db_i *db_open(const char *name, const char *mode) {
    register_semaphores();
    if (!name) return NULL;
    if (rt_debug & RT_DEBUG_DB) zu_log("db_open(%s, %s)\n", name, mode ? mode : "(null)");

    struct db_i *dbip = NULL;
    if (mode && strcmp(mode, "r") == 0) {
        struct zu_mapped_file *mfp = zu_open_mapped_file(name, "db_i");
        if (!mfp) {
            if (rt_debug & RT_DEBUG_DB)
                zu_log("db_open(%s) FAILED, unable to open as a mapped file\n", name);
            return NULL;
        }
        // A filled apbuf means a database was already built on this mapping. The caller joins it:
        // with one earlier holder the count goes from 1 to 2.
        if (mfp->apbuf) {
            dbip = (struct db_i *)mfp->apbuf;
            RT_CK_DBI(dbip);
            zu_semaphore_acquire(LIBTRACER_SEM_USES);
            dbip->i->dbi_uses++;
            zu_semaphore_release(LIBTRACER_SEM_USES);
            // The shared database keeps the hold on the mapping from its first open, and its
            // teardown closes the mapping once, so the hold taken by this call is given back now.
            zu_close_mapped_file(mfp);
            if (rt_debug & RT_DEBUG_DB)
                zu_log("db_open(%s) dbip=%p: reused previously mapped file\n", name, (void *)dbip);
            return dbip;
        }
        dbip = new_dbi();
        dbip->i->dbi_mf = mfp;
        dbip->i->dbi_eof = (b_off_t)mfp->buflen;
        dbip->i->dbi_map_buf = mfp->buf;
        dbip->i->dbi_fp = fopen(name, "rb");
        if (!dbip->i->dbi_fp) {
            if (rt_debug & RT_DEBUG_DB)
                zu_log("db_open(%s) FAILED, unable to open file for reading\n", name);
            zu_close_mapped_file(mfp);
            zu_free_mapped_files(0);
            free_dbi_shell(dbip);
            return NULL;
        }
        mfp->apbuf = dbip;
        dbip->dbi_read_only = 1;
    } else {
        dbip = new_dbi();
        dbip->i->dbi_fp = fopen(name, "r+b");
        if (!dbip->i->dbi_fp) {
            if (rt_debug & RT_DEBUG_DB)
                zu_log("db_open(%s) FAILED, unable to open file for reading/writing\n", name);
            free_dbi_shell(dbip);
            return NULL;
        }
        dbip->dbi_read_only = 0;
    }

    if (!set_file_path(dbip, name)) {
        if (dbip->i->dbi_mf) {
            // The mapping may outlive this call, so its link to the handle must go before the
            // handle is freed.
            dbip->i->dbi_mf->apbuf = NULL;
            zu_close_mapped_file(dbip->i->dbi_mf);
            zu_free_mapped_files(0);
        }
        fclose(dbip->i->dbi_fp);
        free_dbi_shell(dbip);
        return NULL;
    }

    // This comes after set_file_path because db_version names the file in its message. An
    // unrecognised header does not fail the open: the handle is still returned.
    dbip->i->dbi_version = db_version(dbip);
    rt_v4_check_flipped(dbip);
    if (rt_debug & RT_DEBUG_DB)
        zu_log("db_open(%s) dbip=%p version=%d\n", name, (void *)dbip, dbip->i->dbi_version);

    for (int m = RT_WDB_TYPE_DB_DISK; m <= RT_WDB_TYPE_DB_INMEM_APPEND_ONLY; m++)
        make_writer(dbip, m);
    return dbip;
}

// Writes a new header, closes the file and goes through db_open like any other database. An
// existing file of that name is emptied by w+b. Versions other than 4 produce a version 5 file.
struct db_i *db_create(const char *name, int version) {
    if (!name) return NULL;
    if (rt_debug & RT_DEBUG_DB) zu_log("db_create(%s, %d)\n", name, version);
    FILE *fp = fopen(name, "w+b");
    if (!fp) {
        perror(name);
        return NULL;
    }
    int wrote;
    if (version == 4) {
        wrote = db_fwrite_ident(fp, kUntitled, 1.0);
    } else {
        if (version != 5)
            zu_log("WARNING: db_create() was provided an unrecognized version number: %d\n",
                   version);
        wrote = db5_fwrite_ident(fp, kUntitled, 1.0);
    }
    // Buffered bytes may not be written until fclose, so its failure counts as a failed write. The
    // header must also be out before db_open reads it back through another stream.
    if (fclose(fp) != 0) wrote = -1;
    if (wrote < 0) return NULL;

    struct db_i *dbip = db_open(name, "rw");
    if (!dbip) return NULL;
    if (db_dirbuild(dbip) < 0) {
        db_close(dbip);
        return NULL;
    }
    return dbip;
}

struct db_i *db_open_inmem(void) {
    register_semaphores();
    struct db_i *dbip = new_dbi();
    dbip->dbi_read_only = 0;
    dbip->dbi_title = zu_strdupm(kUntitled, kTitleLabel);
    dbip->i->dbi_version = 5;
    // The in-memory handles get the default tolerances as the disk ones do: whoever draws or
    // tessellates an object of this database reads them from its handle, and a tolerance
    // without its magic number is fatal there.
    make_writer(dbip, RT_WDB_TYPE_DB_INMEM);
    make_writer(dbip, RT_WDB_TYPE_DB_INMEM_APPEND_ONLY);
    return dbip;
}

// Goes further than db_open_inmem by storing the hidden global object, whose attributes carry the
// title and the units.
struct db_i *db_create_inmem(void) {
    struct db_i *dbip = db_open_inmem();

    struct zu_vls units;
    zu_vls_init(&units);
    // A double needs 17 significant digits to read back exactly and this writes 26, so the unit
    // factor loses nothing on its way through text.
    zu_vls_sprintf(&units, "%.25e", dbip->dbi_local2base);
    struct zu_attribute_value_set avs;
    zu_avs_init(&avs, 4, "db_create_inmem");
    zu_avs_add(&avs, "title", dbip->dbi_title);
    zu_avs_add(&avs, "units", zu_vls_cstr(&units));

    struct zu_external attr;
    db5_export_attributes(&attr, &avs);
    struct zu_external obj;
    db5_export_object3(&obj, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT, DB5_GLOBAL_OBJECT_NAME, 1,
                       &attr, NULL, DB5_MAJORTYPE_ATTRIBUTE_ONLY, 0, DB5_ZZZ_UNCOMPRESSED,
                       DB5_ZZZ_UNCOMPRESSED);
    wdb_export_external(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), &obj, DB5_GLOBAL_OBJECT_NAME,
                        RT_DIR_HIDDEN | RT_DIR_NON_GEOM | RT_DIR_INMEM, 0);
    zu_free_external(&obj);
    zu_free_external(&attr);
    zu_avs_free(&avs);
    zu_vls_free(&units);
    return dbip;
}

// Moves the buffer of ext into the entry without copying, so ext is empty afterwards and the entry
// owns the memory. A body the entry already held in memory is freed first.
void db_inmem(struct directory *dp, struct zu_external *ext, int flags, struct db_i *dbip) {
    RT_CK_DBI(dbip);
    RT_CK_DIR(dp);
    ZU_CK_MAGIC(ext, ZU_EXTERNAL_MAGIC, "zu_external");
    if ((dp->d_flags & RT_DIR_INMEM) && dp->d_un.ptr) zu_free(dp->d_un.ptr, "db_inmem() ext ptr");
    dp->d_un.ptr = ext->ext_buf;
    // From version 5 on d_len counts bytes, before that units of 128 bytes: a buffer of 384 bytes
    // is stored as 3.
    dp->d_len = db_version(dbip) >= 5 ? ext->ext_nbytes : ext->ext_nbytes / 128;
    dp->d_flags = flags | RT_DIR_INMEM;
    ext->ext_buf = NULL;
    ext->ext_nbytes = 0;
}

// Returns the same handle with one more use, not a copy, so it has to be matched by a db_close or
// db_close_client. A client that clones twice is listed once.
struct db_i *db_clone_dbi(struct db_i *dbip, long *client) {
    RT_CK_DBI(dbip);
    register_one(&LIBTRACER_SEM_USES, "LIBTRACER_SEM_USES");
    zu_semaphore_acquire(LIBTRACER_SEM_USES);
    dbip->i->dbi_uses++;
    zu_semaphore_release(LIBTRACER_SEM_USES);
    if (client) zu_ptbl_ins_unique(&dbip->i->dbi_clients, client);
    return dbip;
}

void db_close_client(struct db_i *dbip, long *client) {
    if (!dbip) return;
    RT_CK_DBI(dbip);
    // The client leaves the table first, because db_close may free the table together with the
    // database.
    if (client) zu_ptbl_rm(&dbip->i->dbi_clients, client);
    db_close(dbip);
}

void db_sync(struct db_i *dbip) {
    RT_CK_DBI(dbip);
    if (!dbip->i->dbi_fp) return;
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    // fflush hands the stream's buffer to the system and fsync then forces it to disk. In the
    // other order the buffered bytes would miss the sync.
    fflush(dbip->i->dbi_fp);
    fsync(fileno(dbip->i->dbi_fp));
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

void db_close(struct db_i *dbip) {
    register_one(&LIBTRACER_SEM_USES, "LIBTRACER_SEM_USES");
    if (!dbip) return;
    RT_CK_DBI(dbip);
    if (rt_debug & RT_DEBUG_DB) {
        zu_log("db_close(%s) %p uses=%d\n", dbip->dbi_filename ? dbip->dbi_filename : "(null)",
               (void *)dbip, dbip->i->dbi_uses);
    }
    zu_semaphore_acquire(LIBTRACER_SEM_USES);
    // The old count is kept in a local so that the decision rests on this caller's own decrement:
    // 2 means another holder remains, 1 means this call tears the database down.
    int before = dbip->i->dbi_uses--;
    zu_semaphore_release(LIBTRACER_SEM_USES);
    if (before > 1) return;

    struct db_i_internal *ip = dbip->i;
    for (int k = 0; k < 4; k++) {
        free_writer(ip->dbi_wdbp[k]);
        ip->dbi_wdbp[k] = NULL;
    }
    if (ip->dbi_mf) {
        // A later read-only open must not find this database through the mapping.
        ip->dbi_mf->apbuf = NULL;
        zu_close_mapped_file(ip->dbi_mf);
        zu_free_mapped_files(0);
        ip->dbi_mf = NULL;
    }
    if (ip->dbi_fp) {
        db_sync(dbip);
        fclose(ip->dbi_fp);
        ip->dbi_fp = NULL;
        // A handle opened later may get this one's address: no window may stand for it.
        db_read_ahead_invalidate();
    }

    db_mater_free(dbip);
    rt_mempurge(&ip->dbi_free_map);
    rt_memclose();
    ip->dbi_map_buf = NULL;

    // The callback records were made by the registration calls; nobody can reach them once the
    // database is gone, so they go with it.
    for (int64_t k = 0; k < ip->dbi_changed_clbks.count; k++)
        zu_free(ZU_PTBL_GET(&ip->dbi_changed_clbks, k), "dbi_changed_clbk");
    for (int64_t k = 0; k < ip->dbi_update_nref_clbks.count; k++)
        zu_free(ZU_PTBL_GET(&ip->dbi_update_nref_clbks, k), "dbi_update_nref_clbk");

    // Every entry in use (the ones with a name) gives up its animations, its name and its
    // in-memory body; the pass goes over the entry blocks in memory order rather than along the
    // chains, which would visit them in no useful order. The blocks themselves go with the
    // database, so an entry that owns nothing is only read: writing to it would cost its
    // memory a trip back for nothing.
    for (int64_t b = 0; b < ip->dbi_directory_blocks.count; b++) {
        struct directory *block = (struct directory *)ZU_PTBL_GET(&ip->dbi_directory_blocks, b);
        for (size_t k = 0; k < kDirBlockEntries; k++) {
            struct directory *dp = &block[k];
            if (!dp->d_namep) continue;
            while (dp->d_anim) {
                struct animate *next = dp->d_anim->an_next;
                db_free_1anim(dp->d_anim);
                dp->d_anim = next;
            }
            // A name held in d_namebuf is part of the entry itself, so just a name stored
            // elsewhere is released.
            if (dp->d_namep != dp->d_namebuf) rt_dir_free_name(dp);
            if ((dp->d_flags & RT_DIR_INMEM) && dp->d_un.ptr) {
                zu_free(dp->d_un.ptr, "db_close d_un.ptr");
                dp->d_un.ptr = NULL;
                dp->d_len = 0;
            }
        }
    }
    // The entries have lost their names and bodies by now, so nothing may reach them through the
    // chains any more.
    for (int h = 0; h < RT_DBNHASH; h++) ip->dbi_hash[h] = NULL;
    ip->dbi_directory_hd = NULL;
    // With the chains empty this leaves only the database's own animations to release.
    db_free_anim(dbip);
    free_dbi_shell(dbip);
}

}  // extern "C"
