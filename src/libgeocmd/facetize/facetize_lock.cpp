// The lock of a working database copy: the "facetize_pid" attribute of its _GLOBAL object.
//
// A finished run leaves its process id behind, so only the id of another process that still
// exists holds the lock. The test is kill(pid, 0) (EPERM: the process exists but belongs to
// somebody else), since a run of another facetize command is no child of this process.

#include <errno.h>
#include <signal.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/avs.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/opt.h>
#include <zu/process.h>

#include "facetize_private.h"

int working_copy_locked(const char *path) {
    if (!path || !zu_file_exists(path, nullptr)) return 0;
    struct db_i *dbip = db_open(path, "r");
    if (!dbip) return 0;
    int locked = 0;
    if (db_dirbuild(dbip) >= 0) {
        struct directory *dp = db_lookup(dbip, "_GLOBAL", 0);
        struct zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (dp && db5_get_attributes(dbip, &avs, dp) == 0) {
            const char *text = zu_avs_get(&avs, "facetize_pid");
            int pid = 0;
            const char *av[1] = {text};
            if (text && zu_opt_int(nullptr, 1, av, &pid) == 1 && pid > 0 && pid != zu_pid() &&
                (kill(pid, 0) == 0 || errno == EPERM)) {
                zu_log(
                    "Error - %s _GLOBAL attribute process id %d is still active.  This "
                    "indicates another process is actively working on this file.  Please "
                    "terminate process %d before trying a facetize operation on this .g file.",
                    path, pid, pid);
                locked = 1;
            }
        }
        zu_avs_free(&avs);
    }
    db_close(dbip);
    return locked;
}
