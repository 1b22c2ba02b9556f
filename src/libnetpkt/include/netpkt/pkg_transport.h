#pragma once
// Package transports and addresses: client connects, listeners over TCP, local sockets and
// fifos, connected parent/child pairs, and the address language ("pipe:", "socket:", "tcp:",
// "unix:", "fifo:") that hands a child process the way back in PKG_ADDR. Every descriptor made
// here is close-on-exec except the child end of a pair; TCP service listeners bind 127.0.0.1.

#include <netpkt/pkg.h>

/// Values of PKG_TRANSPORT_PREFER as understood by pkg_pair_prefer.
#define PKG_TRANSPORT_AUTO 0
#define PKG_TRANSPORT_PIPE 1
#define PKG_TRANSPORT_SOCKET 2
#define PKG_TRANSPORT_TCP 3

PKG_EXTERN_C_BEGIN

/// A listener made by pkg_listen and freed by pkg_listener_close.
struct pkg_listener {
    int pkl_fd;        ///< listening socket, or the fifo opened for non-blocking reading
    int pkl_fifo_wfd;  ///< a fifo listener's own write descriptor on its fifo; -1 otherwise
    int pkl_port;      ///< TCP port in network byte order; -1 for local sockets and fifos
    int pkl_is_fifo;   ///< 1 for a fifo listener
    pkg_errlog pkl_errlog;  ///< the error log given to pkg_listen (may be null)
    char pkl_path[1024];    ///< socket or fifo path, removed at close; empty when none
    char pkl_line[4096];    ///< partly received fifo requests
    int pkl_line_len;       ///< bytes held in pkl_line
};

/// Connects to a service: host "STDIO" for standard input and output, an empty host or "unix"
/// for the local socket at the service path, else TCP to host and port or service name. The
/// protocol, user name and password are not used. Returns a connection or PKC_ERROR.
PKG_EXPORT struct pkg_conn *pkg_open(const char *host, const char *service, const char *protocol,
                                     const char *uname, const char *passwd,
                                     const struct pkg_switch *switchp, pkg_errlog errlog);
/// Listens at an address: "fifo:<path>", "unix:<path>" or "/<path>" for a local socket, else a
/// TCP port or service on 127.0.0.1. The second text is not used. Returns a listener or null.
PKG_EXPORT struct pkg_listener *pkg_listen(const char *addr, const char *unused, int backlog,
                                           pkg_errlog errlog);
/// Accepts one client: a connection, null when nodelay is set and nobody is waiting, or
/// PKC_ERROR (also for a dropped fifo request).
PKG_EXPORT struct pkg_conn *pkg_accept(struct pkg_listener *l, const struct pkg_switch *switchp,
                                       pkg_errlog errlog, int nodelay);
/// The listener's descriptor, -1 for null.
PKG_EXPORT int pkg_get_listener_fd(const struct pkg_listener *l);
/// The listener's TCP port in network byte order, -1 for null or a local listener.
PKG_EXPORT int pkg_get_listener_port(const struct pkg_listener *l);
/// Closes the listener, removes its path and frees it (null is ignored).
PKG_EXPORT void pkg_listener_close(struct pkg_listener *l);

/// Makes a connected parent/child pair with the transports in the order that the preference
/// (PKG_TRANSPORT_AUTO to PKG_TRANSPORT_TCP) gives; 0, or -1 when an output is missing or
/// every transport failed. The child end stays inheritable; the parent closes its copy.
PKG_EXPORT int pkg_pair_prefer(struct pkg_conn **parent, struct pkg_conn **child,
                               const struct pkg_switch *switchp, pkg_errlog errlog,
                               int preference);
/// pkg_pair_prefer with the preference named by PKG_TRANSPORT_PREFER ("pipe", "socket", "tcp").
PKG_EXPORT int pkg_pair(struct pkg_conn **parent, struct pkg_conn **child,
                        const struct pkg_switch *switchp, pkg_errlog errlog);

/// The connection's address, or null when it has none.
PKG_EXPORT const char *pkg_child_addr(const struct pkg_conn *pc);
/// The connection's "PKG_ADDR=<address>" entry, rebuilt when the address changed; null when
/// there is no address.
PKG_EXPORT const char *pkg_child_addr_env(struct pkg_conn *pc);
/// True when the address names a listener of a local transport ("fifo:" or "unix:").
PKG_EXPORT int pkg_addr_is_ipc_listener(const char *addr);
/// Writes a fresh fifo address in the process's private folder into buf: 0, or -1 with buf
/// emptied when it does not fit. The prefix defaults to "zarvik-pkg".
PKG_EXPORT int pkg_ipc_addr(char *buf, size_t size, const char *prefix);
/// Connects by address text; returns a connection carrying the address, or PKC_ERROR.
PKG_EXPORT struct pkg_conn *pkg_connect_addr(const char *addr, const struct pkg_switch *switchp,
                                             pkg_errlog errlog);
/// pkg_connect_addr of PKG_ADDR; PKC_ERROR when it is not set.
PKG_EXPORT struct pkg_conn *pkg_connect_env(const struct pkg_switch *switchp, pkg_errlog errlog);
/// Moves the connection's descriptors to numbers at or above min_fd (at least 3) and rewrites an
/// address that names them: 0 or -1.
PKG_EXPORT int pkg_move_high_fd(struct pkg_conn *pc, int min_fd);

PKG_EXTERN_C_END
