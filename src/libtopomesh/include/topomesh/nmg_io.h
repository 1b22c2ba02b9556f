#pragma once
// The NMG external form: the machine-independent byte form of a whole model (v5, or v4 in
// 128-byte granules), its writer and its reader.

#include <stdint.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

struct zu_external;

/** Kind number (NMG_KIND_*) of an NMG record's magic word; any other magic is fatal. */
NMG_EXPORT int nmg_magic_to_kind(uint32_t magic);

/** Writes model m into ep, lengths multiplied by scale: the v5 form for granule 0, the v4 form for
 *  granule 128. The buffer is the caller's (zu_free_external). 0, or -1 for a null model, a
 *  negative scale or another granule size, leaving ep untouched. */
NMG_EXPORT int nmg_export(struct zu_external *ep, const struct model *m, double scale, int granule);

/** A new model read from the v4 or v5 (ver) form in ep, its geometry transformed by mat; NULL when
 *  the form is refused (logged) or for a null ep or another ver (silent). */
NMG_EXPORT struct model *nmg_import(const struct zu_external *ep, const mat_t mat, int ver);

ZU_EXTERN_C_END
