#pragma once
// Connection multiplexer: waits for input on several descriptors, connections and listeners at
// once, for programs that serve many package connections without a toolkit event loop. The sets
// hold descriptors 0 to 1023; larger descriptors are refused.

#include <netpkt/pkg_transport.h>
#include <sys/select.h>

PKG_EXTERN_C_BEGIN

/// A multiplexer made by pkg_mux_create and freed by pkg_mux_destroy.
struct pkg_mux {
    fd_set pkm_watched;  ///< descriptors watched for reading
    fd_set pkm_ready;    ///< descriptors found readable by the last wait
    int pkm_max_fd;      ///< highest watched descriptor, -1 when none
};

/// A new multiplexer watching nothing, or null when memory runs out.
PKG_EXPORT struct pkg_mux *pkg_mux_create(void);
/// Frees the multiplexer (null is ignored).
PKG_EXPORT void pkg_mux_destroy(struct pkg_mux *mux);
/// Watches the descriptor: 0, or -1 for a null multiplexer or a descriptor outside 0 to 1023.
PKG_EXPORT int pkg_mux_add_fd(struct pkg_mux *mux, int fd);
/// Watches the connection's read descriptor: 0 or -1.
PKG_EXPORT int pkg_mux_add_conn(struct pkg_mux *mux, const struct pkg_conn *pc);
/// Watches the listener's descriptor: 0 or -1.
PKG_EXPORT int pkg_mux_add_listener(struct pkg_mux *mux, const struct pkg_listener *l);
/// Stops watching the descriptor (ignored for a null multiplexer or a descriptor outside the
/// sets).
PKG_EXPORT void pkg_mux_remove_fd(struct pkg_mux *mux, int fd);
/// Waits until a watched descriptor is readable or the time-out (milliseconds, negative for
/// none) passes: the number ready, 0 on time-out, -1 on error.
PKG_EXPORT int pkg_mux_wait(struct pkg_mux *mux, int timeout_ms);
/// 1 when the descriptor was readable in the last wait, else 0.
PKG_EXPORT int pkg_mux_is_ready_fd(const struct pkg_mux *mux, int fd);
/// 1 when the connection's read descriptor was readable in the last wait, else 0.
PKG_EXPORT int pkg_mux_is_ready_conn(const struct pkg_mux *mux, const struct pkg_conn *pc);
/// 1 when the listener's descriptor was readable in the last wait, else 0.
PKG_EXPORT int pkg_mux_is_ready_listener(const struct pkg_mux *mux, const struct pkg_listener *l);

PKG_EXTERN_C_END
