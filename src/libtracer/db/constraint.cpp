// Constraint objects (numbered expressions) and the records that report a constrained edit.

#include <stddef.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

// Converts constraint objects between their database text and rt_constraint_internal, and manages
// the records that report a constrained edit. This table drives both directions: import parses
// with it and export prints with it, so changing a keyword such as Ex affects both at once. Import
// and make build their object through new_constraint, and ifree releases it. An edit result or
// violation must pass through its init function before clear or free, and a result owns the blocks
// its two tables point to.
extern "C" const struct zu_structparse rt_constraint_parse[] = {
    {"%d", 1, "ID", offsetof(rt_constraint_internal, id), nullptr, nullptr, nullptr},
    {"%d", 1, "N", offsetof(rt_constraint_internal, type), nullptr, nullptr, nullptr},
    {"%V", 1, "Ex", offsetof(rt_constraint_internal, expression), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

namespace {

// The expression is initialised here so that later code, a failed parse included, can hand it to
// zu_vls_free. The caller owns the block.
rt_constraint_internal *new_constraint(int id) {
    auto *cip = (rt_constraint_internal *)zu_malloc(sizeof(rt_constraint_internal),
                                                    "rt_constraint_internal");
    cip->magic = RT_CONSTRAINT_MAGIC;
    cip->id = id;
    cip->type = 0;
    zu_vls_init(&cip->expression);
    return cip;
}

}  // namespace

// Returns 0, or -2 when the text does not parse, in which case ip holds no object. The matrix is
// not applied.
extern "C" int rt_constraint_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                     const mat_t mat, const struct db_i *dbip) {
    (void)mat;
    RT_CK_DB_INTERNAL(ip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");
    if (dbip) RT_CK_DBI(dbip);

    ip->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    ip->idb_type = ID_CONSTRAINT;
    ip->idb_functab = &OBJ[ID_CONSTRAINT];
    rt_constraint_internal *cip = new_constraint(0);
    ip->idb_ptr = cip;

    zu_vls text = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    // The length argument bounds the copy by the size of the external; with no buffer, the parser
    // gets an empty string.
    if (ep->ext_buf) zu_vls_strncpy(&text, (const char *)ep->ext_buf, ep->ext_nbytes);
    int ret = zu_struct_parse(&text, rt_constraint_parse, cip, nullptr);
    zu_vls_free(&text);
    if (ret < 0) {
        // The expression has its own storage, so it goes before the struct that holds it. ip is
        // then reset, since idb_ptr would otherwise point at freed memory.
        zu_vls_free(&cip->expression);
        cip->magic = 0;
        zu_free(cip, "rt_constraint_import5: cip");
        ip->idb_major_type = -1;
        ip->idb_type = -1;
        ip->idb_functab = nullptr;
        ip->idb_ptr = nullptr;
        return -2;
    }
    return 0;
}

// On success the caller owns ep->ext_buf. On -1 nothing was printed and ep is left as it came.
extern "C" int rt_constraint_export(struct zu_external *ep, const struct rt_db_internal *ip,
                                    double local2mm, const struct db_i *dbip) {
    (void)local2mm;
    RT_CK_DB_INTERNAL(ip);
    if (dbip) RT_CK_DBI(dbip);
    if (ip->idb_type != ID_CONSTRAINT) zu_bomb("rt_constraint_export() type not ID_CONSTRAINT");
    auto *cip = static_cast<const rt_constraint_internal *>(ip->idb_ptr);
    RT_CK_CONSTRAINT(cip);
    ZU_CK_MAGIC(ep, ZU_EXTERNAL_MAGIC, "zu_external");

    zu_vls text = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    zu_vls_struct_print(&text, rt_constraint_parse, cip);
    size_t n = zu_vls_strlen(&text);
    if (n == 0) {
        zu_vls_free(&text);
        return -1;
    }
    // The terminating NUL counts as part of the external: 20 characters of text give ext_nbytes
    // 21.
    ep->ext_nbytes = n + 1;
    ep->ext_buf = (uint8_t *)zu_malloc(n + 1, "constrnt external");
    memcpy(ep->ext_buf, zu_vls_cstr(&text), n);
    ep->ext_buf[n] = '\0';
    zu_vls_free(&text);
    return 0;
}

extern "C" int rt_constraint_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                      int verbose, double mm2local) {
    (void)mm2local;
    ZU_CK_MAGIC(str, ZU_VLS_MAGIC, "zu_vls");
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<const rt_constraint_internal *>(ip->idb_ptr);
    if (!cip || cip->magic != RT_CONSTRAINT_MAGIC) zu_bomb("rt_constraint_describe() bad magic");

    zu_vls_strcat(str, "constraint (CONSTRNT)\n");
    if (verbose) {
        zu_vls_printf(str, "\tid=%d\n\ttype=%d\n\texpression=%s\n", cip->id, cip->type,
                      zu_vls_cstr(&cip->expression));
    }
    return 0;
}

extern "C" void rt_constraint_ifree(struct rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *cip = static_cast<rt_constraint_internal *>(ip->idb_ptr);
    RT_CK_CONSTRAINT(cip);
    cip->magic = 0;
    if (cip->expression.vls_magic == ZU_VLS_MAGIC) zu_vls_free(&cip->expression);
    zu_free(cip, "constraint ifree");
    ip->idb_ptr = nullptr;
}

// Makes a constraint with id 1, type 0 and an empty expression; diameter has no effect. ftp must
// be the OBJ entry for constraints, which the assertion checks.
extern "C" void rt_constraint_make(const struct rt_functab *ftp, struct rt_db_internal *intern,
                                   double diameter) {
    (void)diameter;
    RT_CK_DB_INTERNAL(intern);
    intern->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    intern->idb_type = ID_CONSTRAINT;
    ZU_ASSERT(&OBJ[intern->idb_type] == ftp);
    intern->idb_functab = ftp;
    intern->idb_ptr = new_constraint(1);
}

extern "C" void rt_constraint_edit_violation_init(struct rt_constraint_edit_violation *v) {
    if (!v) return;
    memset(v, 0, sizeof(*v));
    // -1 keeps an index that was never set distinct from index 0, which memset alone would leave.
    v->first_index = -1;
    v->first_subindex = -1;
    v->second_index = -1;
    v->second_subindex = -1;
    zu_vls_init(&v->message);
}

// Frees the message but not v itself. The indices end up 0 rather than -1, so run the init
// function again before reuse.
extern "C" void rt_constraint_edit_violation_free(struct rt_constraint_edit_violation *v) {
    if (!v) return;
    zu_vls_free(&v->message);
    memset(v, 0, sizeof(*v));
}

extern "C" void rt_constraint_edit_result_init(struct rt_constraint_edit_result *r) {
    if (!r) return;
    memset(r, 0, sizeof(*r));
    zu_ptbl_init(&r->changed_params, 8, "cedit changed_params");
    zu_ptbl_init(&r->violations, 8, "cedit violations");
    zu_vls_init(&r->message);
}

// Empties r for reuse, leaving the tables and the message initialised. Entries must be separate
// zu_malloc blocks, since each is passed to zu_free.
extern "C" void rt_constraint_edit_result_clear(struct rt_constraint_edit_result *r) {
    if (!r) return;
    for (int64_t i = 0; i < r->changed_params.count; i++) {
        zu_free(r->changed_params.buffer[i], "cedit changed param");
    }
    zu_ptbl_reset(&r->changed_params);
    for (int64_t i = 0; i < r->violations.count; i++) {
        auto *v = static_cast<rt_constraint_edit_violation *>(r->violations.buffer[i]);
        rt_constraint_edit_violation_free(v);
        zu_free(v, "cedit violation");
    }
    zu_ptbl_reset(&r->violations);
    r->accepted = 0;
    r->adjusted = 0;
    r->violations_before = 0;
    r->violations_after = 0;
    r->reserved = 0;
    zu_vls_trunc(&r->message, 0);
}

extern "C" void rt_constraint_edit_result_free(struct rt_constraint_edit_result *r) {
    if (!r) return;
    // Must come first: it finds the entries through the tables released below.
    rt_constraint_edit_result_clear(r);
    zu_ptbl_free(&r->changed_params);
    zu_ptbl_free(&r->violations);
    zu_vls_free(&r->message);
    memset(r, 0, sizeof(*r));
}
