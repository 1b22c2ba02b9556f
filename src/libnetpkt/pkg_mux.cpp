// The connection multiplexer: a thin layer over select with descriptor sets of 1024 bits.
// Descriptors beyond the sets are refused, so they never widen a wait.

#include <errno.h>
#include <stdlib.h>
#include <sys/select.h>

#include <netpkt/pkg_mux.h>

#include "pkg_private.h"

namespace {

bool in_sets(int fd) { return fd >= 0 && fd < FD_SETSIZE; }

}  // namespace

extern "C" {

pkg_mux *pkg_mux_create(void) {
    auto *mux = static_cast<pkg_mux *>(malloc(sizeof(pkg_mux)));
    if (!mux) return nullptr;
    FD_ZERO(&mux->pkm_watched);
    FD_ZERO(&mux->pkm_ready);
    mux->pkm_max_fd = -1;
    return mux;
}

void pkg_mux_destroy(pkg_mux *mux) { free(mux); }

int pkg_mux_add_fd(pkg_mux *mux, int fd) {
    if (!mux || !in_sets(fd)) return -1;
    if (FD_ISSET(fd, &mux->pkm_watched)) return 0;
    FD_SET(fd, &mux->pkm_watched);
    if (fd > mux->pkm_max_fd) mux->pkm_max_fd = fd;
    return 0;
}

int pkg_mux_add_conn(pkg_mux *mux, const pkg_conn *pc) {
    if (!mux || pkg_detail::absent(pc)) return -1;
    return pkg_mux_add_fd(mux, pkg_get_read_fd(pc));
}

int pkg_mux_add_listener(pkg_mux *mux, const pkg_listener *l) {
    if (!mux || !l) return -1;
    return pkg_mux_add_fd(mux, l->pkl_fd);
}

void pkg_mux_remove_fd(pkg_mux *mux, int fd) {
    if (!mux || !in_sets(fd)) return;
    FD_CLR(fd, &mux->pkm_watched);
    if (fd != mux->pkm_max_fd) return;
    mux->pkm_max_fd = -1;
    for (int i = fd - 1; i >= 0; --i) {
        if (FD_ISSET(i, &mux->pkm_watched)) {
            mux->pkm_max_fd = i;
            break;
        }
    }
}

int pkg_mux_wait(pkg_mux *mux, int timeout_ms) {
    if (!mux) return -1;
    mux->pkm_ready = mux->pkm_watched;
    struct timeval tv;
    struct timeval *limit = nullptr;
    if (timeout_ms >= 0) {
        tv.tv_sec = timeout_ms / 1000;
        tv.tv_usec = (timeout_ms % 1000) * 1000;
        limit = &tv;
    }
    const int n = select(mux->pkm_max_fd + 1, &mux->pkm_ready, nullptr, nullptr, limit);
    if (n < 0) FD_ZERO(&mux->pkm_ready);
    return n;
}

int pkg_mux_is_ready_fd(const pkg_mux *mux, int fd) {
    if (!mux || !in_sets(fd)) return 0;
    return FD_ISSET(fd, &mux->pkm_ready) ? 1 : 0;
}

int pkg_mux_is_ready_conn(const pkg_mux *mux, const pkg_conn *pc) {
    if (!mux || pkg_detail::absent(pc)) return 0;
    return pkg_mux_is_ready_fd(mux, pkg_get_read_fd(pc));
}

int pkg_mux_is_ready_listener(const pkg_mux *mux, const pkg_listener *l) {
    if (!mux || !l) return 0;
    return pkg_mux_is_ready_fd(mux, l->pkl_fd);
}

}  // extern "C"
