// The BoTs of a database in the view library's mesh level-of-detail cache: building the entries
// of every mesh or of one, clearing them, and fetching a mesh's record.
//
// The context word (dbi_lod_context) and the two counters (meshes processed, meshes found) live
// in the database's private part; the word is handed to the view library as its context. With no context the view library would fail to store any key, and clearing with no
// context and no key would remove the whole cache folder of every database; so every call here
// acts only while a context is set, and with none init and clear do nothing, update answers 1 and
// get answers null.

#include <stdint.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <zu/log.h>
#include <zv/lod.h>

#include <chrono>

namespace {

// The LoD context of the database, or null when it has none or is not usable.
struct zv_mesh_lod_context *context_of(const struct db_i *dbip) {
    if (!dbip || !dbip->i) return nullptr;
    return dbip->i->dbi_lod_context;
}

bool is_stored_mesh(const struct directory *dp) {
    if (dp->d_minor_type != ID_BOT) return false;
    if (dp->d_flags & RT_DIR_INMEM) return dp->d_un.ptr != nullptr;
    return dp->d_addr != RT_DIR_PHONY_ADDR;
}

int64_t now_usec() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double seconds_since(int64_t start) {
    return (double)(now_usec() - start) / 1e6;
}

}  // namespace

extern "C" {

struct zv_mesh_lod_context *db_mesh_lod_context_set(struct db_i *dbip,
                                                    struct zv_mesh_lod_context *ctx) {
    if (!dbip || !dbip->i) return nullptr;
    RT_CK_DBI(dbip);
    struct zv_mesh_lod_context *previous = dbip->i->dbi_lod_context;
    dbip->i->dbi_lod_context = ctx;
    return previous;
}

void db_mesh_lod_init(struct db_i *dbip, int verbosity) {
    // Acts only with a context: see the note at the top.
    struct zv_mesh_lod_context *ctx = context_of(dbip);
    if (!ctx) return;
    RT_CK_DBI(dbip);
    struct db_i_internal *in = dbip->i;

    in->dbi_mesh_lod_processed = 0;
    in->dbi_mesh_lod_found = 0;
    for (int i = 0; i < RT_DBNHASH; i++)
        for (const struct directory *dp = in->dbi_hash[i]; dp; dp = dp->d_next)
            if (is_stored_mesh(dp)) in->dbi_mesh_lod_found++;

    const int64_t start = now_usec();
    int64_t mark = start;
    int number = 0;
    for (int i = 0; i < RT_DBNHASH; i++) {
        for (const struct directory *dp = in->dbi_hash[i]; dp; dp = dp->d_next) {
            if (!is_stored_mesh(dp)) continue;
            number++;
            if (zv_mesh_lod_key_get(ctx, dp->d_namep) != 0) continue;
            if (verbosity > 1) zu_log("Processing(%d):  %s\n", number, dp->d_namep);
            db_mesh_lod_update(dbip, dp->d_namep);
            in->dbi_mesh_lod_processed++;
            if (verbosity > 1) zu_log("Completed. (%g seconds)", seconds_since(mark));
            if (seconds_since(mark) > 5.0) {
                if (verbosity >= 1)
                    zu_log("LoD cache processing (%g seconds): completed %d of %d BoTs\n",
                           seconds_since(start), in->dbi_mesh_lod_processed,
                           in->dbi_mesh_lod_found);
                mark = now_usec();
            }
        }
    }
    const int64_t total = (now_usec() - start) / 1000000;
    zu_log("Mesh LoD caching complete (Elapsed time: %02d:%02d:%02d)\n", (int)(total / 3600),
           (int)(total / 60 % 60), (int)(total % 60));
}

int db_mesh_lod_update(struct db_i *dbip, const char *name) {
    // Acts only with a context: see the note at the top.
    struct zv_mesh_lod_context *ctx = context_of(dbip);
    if (!ctx) return 1;
    RT_CK_DBI(dbip);
    if (!name) return 0;

    if (const uint64_t old_key = zv_mesh_lod_key_get(ctx, name)) {
        zv_mesh_lod_clear_cache(ctx, old_key);
        zv_mesh_lod_key_put(ctx, name, 0);
    }
    const struct directory *dp = db_lookup(dbip, name, 0);
    if (!dp || dp->d_minor_type != ID_BOT) return 0;

    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 1;
    if (intern.idb_minor_type != ID_BOT) {
        zu_log("Error processing %s - mismatch between d_minor_type (%c) and idb_minor_type (%c)\n",
               name, dp->d_minor_type, intern.idb_minor_type);
        rt_db_free_internal(&intern);
        return 1;
    }
    const auto *bot = static_cast<const struct rt_bot_internal *>(intern.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    const uint64_t key =
        zv_mesh_lod_cache(ctx, reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices,
                          nullptr, bot->faces, bot->num_faces, 0, 0.66);
    if (!key) {
        zu_log("Error processing %s - unable to generate LoD data\n", name);
        rt_db_free_internal(&intern);
        return 1;
    }
    zv_mesh_lod_key_put(ctx, name, key);
    rt_db_free_internal(&intern);

    struct zv_mesh_lod *lod = zv_mesh_lod_create(ctx, key);
    if (!lod) {
        zu_log("Error processing %s - unable to retrieve LoD data\n", name);
        return 1;
    }
    zv_mesh_lod_destroy(lod);
    return 0;
}

void db_mesh_lod_clear(struct db_i *dbip) {
    // Only this context's entries: with none, clearing would take every database's cache.
    struct zv_mesh_lod_context *ctx = context_of(dbip);
    if (!ctx) return;
    RT_CK_DBI(dbip);
    zv_mesh_lod_clear_cache(ctx, 0);
}

struct zv_mesh_lod *db_mesh_lod_get(struct db_i *dbip, const char *name) {
    struct zv_mesh_lod_context *ctx = context_of(dbip);
    if (!ctx || !name) return nullptr;
    RT_CK_DBI(dbip);
    const uint64_t key = zv_mesh_lod_key_get(ctx, name);
    if (!key) return nullptr;
    return zv_mesh_lod_create(ctx, key);
}

}  // extern "C"
