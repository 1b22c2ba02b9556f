#pragma once
// Reading a binary-uniform body into its record, shared by the v5 object reader.

#include <tracer/binunif.h>

struct rt_db_internal;
struct zu_external;

// Makes `ip` a binary object of minor type `minor` filled from the body `ep`; 0, or -1 for
// element types that cannot be read (the record is then freed).
int rt_binunif_import5_minor_type(struct rt_db_internal *ip, const struct zu_external *ep,
                                  int minor);
