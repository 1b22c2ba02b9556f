#pragma once
// Material objects (named material property sets) and constraint objects (numbered expressions),
// and the records with which editors report the outcome of a constrained edit.

#include <stdint.h>
#include <tracer/export.h>
#include <tracer/functab.h>
#include <zu/avs.h>
#include <zu/export.h>
#include <zu/magic.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
struct zu_external;

// A named material with four property sets; the record owns all seven members.
struct rt_material_internal {
    uint32_t magic;  // RT_MATERIAL_MAGIC
    struct zu_vls name;
    struct zu_vls parent;
    struct zu_vls source;
    struct zu_attribute_value_set physical;
    struct zu_attribute_value_set mechanical;
    struct zu_attribute_value_set optical;
    struct zu_attribute_value_set thermal;
};

// Ends through zu_badmagic unless the pointer is an rt_material_internal.
#define RT_CK_MATERIAL(_p) ZU_CK_MAGIC(_p, RT_MATERIAL_MAGIC, "rt_material_internal")

// A numbered constraint expression.
struct rt_constraint_internal {
    uint32_t magic;  // RT_CONSTRAINT_MAGIC
    int id;
    int type;
    struct zu_vls expression;
};

// Ends through zu_badmagic unless the pointer is an rt_constraint_internal.
#define RT_CK_CONSTRAINT(_p) ZU_CK_MAGIC(_p, RT_CONSTRAINT_MAGIC, "rt_constraint_internal")

// One violation reported by a constrained edit: the rule broken, the two things it concerns
// (a kind such as "pipe", an index and a sub-index each, -1 when none), the measured value and
// the bound it broke.
struct rt_constraint_edit_violation {
    int code;                 // the editor's code of the violated rule
    int severity;             // 2 an error (counted), 1 a warning
    const char *first_kind;   // not owned
    int first_index;
    int first_subindex;
    const char *second_kind;  // not owned
    int second_index;
    int second_subindex;
    double value;
    double limit;
    struct zu_vls message;
};

// The outcome of a constrained edit: changed parameters and violations, both owned.
struct rt_constraint_edit_result {
    int accepted;                   // 1 when the object is left edited or repaired
    int adjusted;                   // 1 when a repair ran
    int violations_before;          // counted violations before the edit
    int violations_after;           // counted violations after it
    int reserved;                   // kept zero
    struct zu_ptbl changed_params;  // owned changed-parameter entries (zu_malloc'd)
    struct zu_ptbl violations;      // owned rt_constraint_edit_violation records
    struct zu_vls message;
};

// Material row slots.
RT_EXPORT int rt_material_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                  const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_material_export(struct zu_external *ep, const struct rt_db_internal *ip,
                                 double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_material_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_material_describe(struct zu_vls *str, const struct rt_db_internal *ip, int verbose,
                                   double mm2local);
RT_EXPORT int rt_material_adjust(struct zu_vls *logstr, struct rt_db_internal *ip, int argc,
                                 const char **argv);
RT_EXPORT void rt_material_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                                double diameter);

// Constraint row slots.
RT_EXPORT int rt_constraint_import5(struct rt_db_internal *ip, const struct zu_external *ep,
                                    const mat_t mat, const struct db_i *dbip);
RT_EXPORT int rt_constraint_export(struct zu_external *ep, const struct rt_db_internal *ip,
                                   double local2mm, const struct db_i *dbip);
RT_EXPORT void rt_constraint_ifree(struct rt_db_internal *ip);
RT_EXPORT int rt_constraint_describe(struct zu_vls *str, const struct rt_db_internal *ip,
                                     int verbose, double mm2local);
RT_EXPORT void rt_constraint_make(const struct rt_functab *ftp, struct rt_db_internal *ip,
                                  double diameter);

// The constraint row's attribute parse table (ID, N, Ex).
RT_EXPORT extern const struct zu_structparse rt_constraint_parse[];

// Edit-outcome records; each call ignores a null record and never frees the record itself.
RT_EXPORT void rt_constraint_edit_violation_init(struct rt_constraint_edit_violation *v);
RT_EXPORT void rt_constraint_edit_violation_free(struct rt_constraint_edit_violation *v);
RT_EXPORT void rt_constraint_edit_result_init(struct rt_constraint_edit_result *r);
RT_EXPORT void rt_constraint_edit_result_clear(struct rt_constraint_edit_result *r);
RT_EXPORT void rt_constraint_edit_result_free(struct rt_constraint_edit_result *r);

ZU_EXTERN_C_END
