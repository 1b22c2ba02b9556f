#pragma once
// The names of a database's objects, for the command fuzz programs to see what a command added
// or left.

#include <set>
#include <string>

#include <tracer/db.h>

namespace fuzz {

// The names of every object of the database.
inline std::set<std::string> object_names(const struct db_i *dbip) {
    std::set<std::string> out;
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (struct directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next)
            out.insert(dp->d_namep);
    return out;
}

}  // namespace fuzz
