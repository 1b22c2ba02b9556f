#pragma once
// The lock of an open database's file reads and writes; not part of the library's API.

#include <tracer/db.h>

// Gives a new database record its read-write lock.
void db_io_lock_make(struct db_i_internal *ip);

// Frees the lock of a database record that is being freed.
void db_io_lock_free(struct db_i_internal *ip);
