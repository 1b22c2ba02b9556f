// Opening a database straight into a fresh ray-tracing instance, from a file or from bytes.

#include <stdio.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>

namespace {

// The instance over an opened database whose directory was built (or null when building failed);
// the opener's use of the database is dropped either way, the instance holds its own.
struct rt_i *instance_over(struct db_i *dbip, int built, char *title_buf, int size) {
    if (built < 0) {
        db_close(dbip);
        return nullptr;
    }
    struct rt_i *rtip = rt_new_rti(dbip);
    db_close(dbip);
    if (title_buf && size > 0)
        snprintf(title_buf, (size_t)size, "%s", dbip->dbi_title ? dbip->dbi_title : "");
    return rtip;
}

}  // namespace

extern "C" {

struct rt_i *rt_dirbuild(const char *filename, char *title_buf, int size) {
    if (!filename) return nullptr;
    struct db_i *dbip = db_open(filename, "r");
    if (!dbip) return nullptr;
    return instance_over(dbip, db_dirbuild(dbip), title_buf, size);
}

struct rt_i *rt_dirbuild_inmem(const void *data, b_off_t data_size, char *title_buf, int size) {
    if (!data || data_size <= 0) return nullptr;
    struct db_i *dbip = db_open_inmem();
    if (!dbip) return nullptr;
    return instance_over(dbip, db_dirbuild_inmem(dbip, data, data_size), title_buf, size);
}

}  // extern "C"
