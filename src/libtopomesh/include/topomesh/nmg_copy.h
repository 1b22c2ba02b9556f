#pragma once
// Deep copies of NMG models: every record is copied once, keeps its index, and records shared in
// the source are shared the same way in the copy.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/** A new model equal to m, sharing nothing with it; every record keeps its index and the model
 *  its maxindex. m is only read. */
NMG_EXPORT struct model *nmg_clone_model(const struct model *m);

ZU_EXTERN_C_END
