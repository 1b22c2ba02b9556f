#pragma once
// The v4 text form of the ASCII database dump: one line, or a fixed group of lines, per record
// of an old-format database. The reader rebuilds the objects in a database; the writer prints
// the records of an old-format database file.

#include <stdio.h>

struct db_i;
struct gcv_context;

// Reads the v4 text on `fp` (positioned at its start) into the database. 0 when the whole text
// was read; -1 when a record could not be read or written, after its message was logged (the
// objects read before it stay).
int asc_v4_read(db_i *dbip, FILE *fp);

// Writes the records of the context's old-format database as v4 text to `path`. 0, or -1 when
// a record could not be read or imported (its message is on the standard error stream; the
// lines before it are written).
int asc_v4_write(gcv_context *context, const char *path);
