#pragma once
// What the ARB commands share: the tolerance they edit with and the sizes of the ARB types.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>

/// The distance tolerance of the database's default writer handle.
inline struct zn_tol *arb_cmd_tol(struct ged *gedp) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    static struct zn_tol fallback = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    return wdbp ? &wdbp->wdb_tol : &fallback;
}

/// The number of edges of an ARB type (4 to 8), 0 for anything else.
inline int arb_edge_count(int type) {
    static const int counts[5] = {5, 9, 10, 12, 12};
    return type >= 4 && type <= 8 ? counts[type - 4] : 0;
}

/// An ARB read at the end of a path with the path's matrices applied, edited in that frame and
/// written back in its own.
class ArbPathEdit {
  public:
    explicit ArbPathEdit(struct ged *gedp) : gedp_(gedp) {}
    ArbPathEdit(const ArbPathEdit &) = delete;
    ArbPathEdit &operator=(const ArbPathEdit &) = delete;
    ~ArbPathEdit() {
        if (held_) rt_db_free_internal(&intern_);
    }
    /// GED_OK; GED_ERROR with the reason in the result; or -1 when the object is not an ARB8
    /// ("Object not an ARB" in the result).
    int read(const char *path);
    /// Adds the message (when given) to the result; GED_ERROR.
    int fail(const char *fmt = nullptr, const char *arg = nullptr);
    /// Undoes the path's matrix on the eight points and writes the object under its own name:
    /// GED_OK, or GED_ERROR with "Database write failure.".
    int write();
    struct rt_db_internal *internal() {
        return &intern_;
    }
    struct rt_arb_internal *arb() {
        return static_cast<struct rt_arb_internal *>(intern_.idb_ptr);
    }

  private:
    struct ged *gedp_;
    struct rt_db_internal intern_;
    bool held_ = false;
    struct directory *dp_ = nullptr;
    mat_t mat_;
};

/// The opening of the path-based ARB commands: the checks, the emptied result and the argument
/// count (4, or 5 with "-r" when relative is given); GED_OK to go on, else the flags to return.
int arb_cmd_open(struct ged *gedp, int argc, const char *argv[], const char *usage, bool *relative);
