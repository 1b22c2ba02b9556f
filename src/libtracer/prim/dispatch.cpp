// Dispatchers of the primitive function table: check the arguments, find the row of the
// record's id and call its slot.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zg/tol.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/vls.h>

namespace {

// Results shared by every dispatcher.
constexpr int kMissingArgument = -1;
// The id led to no row of the table, so no slot was called.
constexpr int kBadId = -2;
// The row exists but has no function for this operation. Where a slot returns a result, the
// dispatcher passes it on unchanged, so a slot's own codes share the same number range as these.
constexpr int kNoSlot = -4;
// Given only by rt_obj_make, when the caller's row and the record's row do not share a make
// function.
constexpr int kWrongMakeRow = -5;

// Major type of binary objects.
constexpr int kMajorBinary = 9;

// The row of `id`, or null when the id is outside the table.
const rt_functab *row_of(int id) {
    // The test has to come before OBJ is indexed, because the id is taken from the record as it
    // stands. Callers must handle the null result.
    if (id < 0 || id > ID_MAXIMUM) return nullptr;
    return &OBJ[id];
}

// The row of an internal form: binary objects (major type 9) keep their element type in the
// minor type, so their row is the binary row whatever that type is.
const rt_functab *row_of(const rt_db_internal *ip) {
    // The major type is tested first because the minor type of a binary object is an element type,
    // which would otherwise be taken for a primitive id and select an unrelated row.
    if (ip->idb_major_type == kMajorBinary) return &OBJ[ID_BINUNIF];
    return row_of(ip->idb_type);
}

// Tolerances are optional: a null one skips its check and is still handed to the slot, which has
// to cope with it.
void check_tols(const zg_tess_tol *ttol, const zn_tol *tol) {
    if (ttol) ZG_CK_TESS_TOL(ttol);
    if (tol) ZN_CK_TOL(tol);
}

// The database pointer is optional in the same way, so import, export and transform can be called
// without one.
void check_dbip(const db_i *dbip) {
    if (dbip) ZU_CK_MAGIC(dbip, DBI_MAGIC, "struct db_i");
}

}  // namespace

// Magic numbers are checked only after the null tests. The last argument of the slot is always
// passed as null here, so a plot function must accept that.
extern "C" int rt_obj_plot(struct zu_list *vhead, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    if (!vhead || !ip) return kMissingArgument;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    check_tols(ttol, tol);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_plot) return kNoSlot;
    return ft->ft_plot(vhead, ip, ttol, tol, nullptr);
}

extern "C" int rt_obj_import(struct rt_db_internal *ip, const struct zu_external *ep,
                             const mat_t mat, const struct db_i *dbip) {
    if (!ip || !ep) return kMissingArgument;
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    check_dbip(dbip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    // The version 5 reader wins when a row has both. The version 4 reader is a fallback for rows
    // without one, and kNoSlot means the row has neither.
    if (ft->ft_import5) return ft->ft_import5(ip, ep, mat, dbip);
    if (ft->ft_import4) return ft->ft_import4(ip, ep, mat, dbip);
    return kNoSlot;
}

extern "C" int rt_obj_export(struct zu_external *ep, const struct rt_db_internal *ip,
                             double local2mm, const struct db_i *dbip) {
    // A negative unit factor is reported with the same code as a missing pointer, while 0.0 passes
    // this test and goes on to the slot.
    if (!ep || !ip || local2mm < 0.0) return kMissingArgument;
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    RT_CK_DB_INTERNAL(ip);
    check_dbip(dbip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (ft->ft_export5) return ft->ft_export5(ep, ip, local2mm, dbip);
    if (ft->ft_export4) return ft->ft_export4(ep, ip, local2mm, dbip);
    return kNoSlot;
}

// The slot returns nothing, so 0 means only that it was called. The row is found first, while the
// record's type fields are still intact.
extern "C" int rt_obj_ifree(struct rt_db_internal *ip) {
    if (!ip) return kMissingArgument;
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_ifree) return kNoSlot;
    ft->ft_ifree(ip);
    return 0;
}

extern "C" int rt_obj_describe(struct zu_vls *logstr, const struct rt_db_internal *ip, int verbose,
                               double mm2local) {
    if (!logstr || !ip) return kMissingArgument;
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_describe) return kNoSlot;
    return ft->ft_describe(logstr, ip, verbose, mm2local);
}

// The row comes from the source record ip; the type held in op plays no part in the choice. Both
// records must already carry a valid magic number, even though op is the output.
extern "C" int rt_obj_xform(struct rt_db_internal *op, const mat_t mat, struct rt_db_internal *ip,
                            int release, struct db_i *dbip) {
    if (!op || !ip) return kMissingArgument;
    RT_CK_DB_INTERNAL(op);
    RT_CK_DB_INTERNAL(ip);
    check_dbip(dbip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_xform) return kNoSlot;
    return ft->ft_xform(op, mat, ip, release, dbip);
}

// A null attr is allowed through, and the slot decides what it means.
extern "C" int rt_obj_get(struct zu_vls *logstr, const struct rt_db_internal *ip,
                          const char *attr) {
    if (!logstr || !ip) return kMissingArgument;
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_get) return kNoSlot;
    return ft->ft_get(logstr, ip, attr);
}

// Neither argc nor argv is examined here, so their agreement is up to the caller.
extern "C" int rt_obj_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                             const char **argv) {
    if (!logstr || !ip) return kMissingArgument;
    ZU_CK_MAGIC(logstr, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_adjust) return kNoSlot;
    return ft->ft_adjust(logstr, ip, argc, argv);
}

extern "C" int rt_obj_make(const struct rt_functab *ftp, struct rt_db_internal *ip) {
    if (!ftp || !ip) return kMissingArgument;
    RT_CK_FUNCTAB(ftp);
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_make) return kNoSlot;
    // The record must already have its type set before this call, since its own row is compared
    // with the caller's. Comparing the functions rather than the row addresses lets a copy of a
    // row, or another row sharing the same make function, pass.
    if (ft->ft_make != ftp->ft_make) return kWrongMakeRow;
    ftp->ft_make(ftp, ip, 0.0);
    return 0;
}

// The set ps is tested only for null; unlike the record, it gets no magic check before the slot
// receives it.
extern "C" int rt_obj_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    if (!ps || !ip) return kMissingArgument;
    RT_CK_DB_INTERNAL(ip);
    const rt_functab *ft = row_of(ip);
    if (!ft) return kBadId;
    if (!ft->ft_params) return kNoSlot;
    return ft->ft_params(ps, ip);
}

extern "C" int rt_obj_mirror(struct rt_db_internal *ip, const plane_t *plane) {
    if (!ip || !plane) return kMissingArgument;
    RT_CK_DB_INTERNAL(ip);
    if (!row_of(ip)) return kBadId;
    return 0;
}
