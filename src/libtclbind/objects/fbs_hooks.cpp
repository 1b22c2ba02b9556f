// The framebuffer server's host hooks: listeners and client descriptors served by Tcl file
// handlers from the event loop. TCP listeners bind 127.0.0.1 and their clients must present the
// server's session token; the global zurodo(listen_any) set to 1 binds every interface instead.

#include <tcl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "tclbind_private.h"
#include <netpkt/pkg_transport.h>
#include <zu/log.h>

namespace {

void errlog(const char *text) { zu_log("%s", text); }

// A TCP listener on every interface, for hosts that asked for it explicitly.
pkg_listener *listen_all_interfaces(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    int on = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in sin = {};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof sin) != 0 || listen(fd, 5) != 0) {
        close(fd);
        return nullptr;
    }
    // Freed by pkg_listener_close, which releases the record with free().
    auto *l = static_cast<pkg_listener *>(std::calloc(1, sizeof(pkg_listener)));
    if (!l) {
        close(fd);
        return nullptr;
    }
    l->pkl_fd = fd;
    l->pkl_fifo_wfd = -1;
    l->pkl_port = sin.sin_port;
    l->pkl_errlog = errlog;
    return l;
}

Tcl_Interp *server_interp(zurodo_obj *fbsp);

int is_listening(zurodo_obj *fbsp) { return fbsp->fbs_listener.fbsl_fd >= 0 ? 1 : 0; }

int listen_on_port(zurodo_obj *fbsp, int port) {
    bool any = false;
    if (Tcl_Interp *interp = server_interp(fbsp)) {
        const char *v = Tcl_GetVar2(interp, "zurodo", "listen_any", TCL_GLOBAL_ONLY);
        int flag = 0;
        any = v && Tcl_GetInt(nullptr, v, &flag) == TCL_OK && flag == 1;
    }
    pkg_listener *l = nullptr;
    if (any) {
        l = listen_all_interfaces(port);
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", port);
        l = pkg_listen(buf, nullptr, 0, errlog);
    }
    if (!l) return 0;
    fbsp->fbs_listener.fbsl_pkg_listener = l;
    fbsp->fbs_listener.fbsl_fd = pkg_get_listener_fd(l);
    // Every TCP client must present the session token before it is served.
    fbsp->fbs_require_auth = 1;
    if (!fbsp->fbs_token[0] && fbs_generate_token(fbsp) != 0) {
        pkg_listener_close(l);
        fbsp->fbs_listener.fbsl_pkg_listener = nullptr;
        fbsp->fbs_listener.fbsl_fd = -1;
        return 0;
    }
    return 1;
}

void accept_client(ClientData cd, int) {
    auto *fbsp = static_cast<zurodo_obj *>(cd);
    pkg_listener *l = fbsp->fbs_listener.fbsl_pkg_listener;
    if (!l) return;
    pkg_conn *pc = pkg_accept(l, fbs_pkg_switch(), errlog, 0);
    if (!pc || pc == PKC_ERROR) return;
    fbs_new_client(fbsp, pc, nullptr);
}

void open_server_handler(zurodo_obj *fbsp) {
    if (fbsp->fbs_listener.fbsl_fd >= 0)
        Tcl_CreateFileHandler(fbsp->fbs_listener.fbsl_fd, TCL_READABLE, accept_client, fbsp);
}

void close_server_handler(zurodo_obj *fbsp) {
    if (fbsp->fbs_listener.fbsl_fd >= 0) Tcl_DeleteFileHandler(fbsp->fbs_listener.fbsl_fd);
}

void client_ready(ClientData cd, int) {
    fbs_existing_client_handler(static_cast<zurodo_client *>(cd));
}

void open_client_handler(zurodo_obj *fbsp, int i, void *) {
    if (i < 0 || i >= MAX_CLIENTS) return;
    zurodo_client *slot = &fbsp->fbs_clients[i];
    if (slot->fbsc_fd > 0) Tcl_CreateFileHandler(slot->fbsc_fd, TCL_READABLE, client_ready, slot);
}

void close_client_handler(zurodo_obj *fbsp, int i) {
    if (i < 0 || i >= MAX_CLIENTS) return;
    if (fbsp->fbs_clients[i].fbsc_fd > 0) Tcl_DeleteFileHandler(fbsp->fbs_clients[i].fbsc_fd);
}

// The servers of the binding remember their interpreter beside the record (the record itself
// has no member for it).
std::unordered_map<const zurodo_obj *, Tcl_Interp *> &interps() {
    static std::unordered_map<const zurodo_obj *, Tcl_Interp *> m;
    return m;
}

Tcl_Interp *server_interp(zurodo_obj *fbsp) {
    auto it = interps().find(fbsp);
    return it == interps().end() ? nullptr : it->second;
}

}  // namespace

namespace riravu {

void fbs_set_interp(zurodo_obj *fbsp, Tcl_Interp *interp) {
    if (interp)
        interps()[fbsp] = interp;
    else
        interps().erase(fbsp);
}

void fbs_install_hooks(zurodo_obj *fbsp) {
    fbsp->fbs_is_listening = is_listening;
    fbsp->fbs_listen_on_port = listen_on_port;
    fbsp->fbs_open_server_handler = open_server_handler;
    fbsp->fbs_close_server_handler = close_server_handler;
    fbsp->fbs_open_client_handler = open_client_handler;
    fbsp->fbs_close_client_handler = close_client_handler;
    fbs_install_ipc_hooks(fbsp);
}

void fbs_install_ipc_hooks(zurodo_obj *fbsp) {
    fbsp->fbs_open_ipc_client_handler = open_client_handler;
    fbsp->fbs_close_ipc_client_handler = close_client_handler;
}

bool fbs_active(const zurodo_obj *fbsp) {
    if (fbsp->fbs_listener.fbsl_fd >= 0 || fbsp->fbs_listener.fbsl_ipc_child) return true;
    for (const zurodo_client &c : fbsp->fbs_clients)
        if (c.fbsc_fd != 0) return true;
    return false;
}

std::string fbs_ipc_addr(zurodo_obj *fbsp) {
    const char *env = fbs_ipc_child_addr_env(fbsp);
    if (!env) return {};
    const char *eq = std::strchr(env, '=');
    return eq ? std::string(eq + 1) : std::string(env);
}

}  // namespace riravu

extern "C" int riravu_listen_ipc(zurodo_obj *fbsp, Tcl_Interp *interp) {
    if (!fbsp) return 1;
    riravu::fbs_install_ipc_hooks(fbsp);
    if (fbs_open_ipc(fbsp) != 0) {
        zu_log("riravu_listen_ipc: fbs_open_ipc failed\n");
        return 1;
    }
    if (interp) {
        const std::string addr = riravu::fbs_ipc_addr(fbsp);
        Tcl_SetVar2(interp, "zurodo", "ipc_addr", addr.c_str(), TCL_GLOBAL_ONLY);
    }
    return 0;
}
