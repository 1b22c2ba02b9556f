// Child-process pipes of a command context watched by Tcl file handlers.

#include <tcl.h>

#include "tclbind_private.h"
#include <geocmd/ged.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/ptbl.h>

namespace {

int *watched_flag(ged_subprocess *p, int fd) {
    switch (fd) {
        case 0: return &p->stdin_watched;
        case 1: return &p->stdout_watched;
        case 2: return &p->stderr_watched;
        default: return nullptr;
    }
}

}  // namespace

extern "C" {

riravu_io_data *riravu_create_io_data(void) {
    auto *d = static_cast<riravu_io_data *>(zu_calloc(1, sizeof(riravu_io_data), "riravu_io_data"));
    d->handlers = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "riravu_io_data handlers"));
    zu_ptbl_init(d->handlers, 64, "riravu_io_data handlers");
    return d;
}

void riravu_destroy_io_data(riravu_io_data *d) {
    if (!d) return;
    if (d->handlers) {
        zu_ptbl_free(d->handlers);
        zu_free(d->handlers, "riravu_io_data handlers");
    }
    zu_free(d, "riravu_io_data");
}

void riravu_create_io_handler(ged_subprocess *p, int fd, void (*callback)(void *, int),
                              void *data) {
    if (!p || !p->process || !p->context || !p->context->ged_io_data) return;
    auto *d = static_cast<riravu_io_data *>(p->context->ged_io_data);
    const int desc = zu_process_fileno(p->process, fd);
    if (desc < 0) return;
    Tcl_CreateFileHandler(desc, d->watch_mask, callback, data);
    if (int *flag = watched_flag(p, fd)) *flag = 1;
}

void riravu_delete_io_handler(ged_subprocess *p, int fd) {
    if (!p) return;
    int *flag = watched_flag(p, fd);
    if (!flag || !*flag) return;
    const int desc = p->process ? zu_process_fileno(p->process, fd) : -1;
    if (desc >= 0) Tcl_DeleteFileHandler(desc);
    *flag = 0;
}

}  // extern "C"
