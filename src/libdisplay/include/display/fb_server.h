#pragma once
// The framebuffer protocol (message types shared by server and remote client) and the
// framebuffer server: the record zurodo_obj with its listener and 32 client slots, the IPC pair
// for a child process, the session token, and the handler table. The host owns the event loop
// and tells the server through the record's callbacks when descriptors are readable.

#include <display/export.h>
#include <display/fb.h>
#include <netpkt/pkg.h>
#include <netpkt/pkg_transport.h>
#include <zu/magic.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/* ---- Protocol message types (bodies are 32-bit big-endian integers and pixels) ---- */
#define MSG_FBOPEN 1
#define MSG_FBCLOSE 2
#define MSG_FBCLEAR 3
#define MSG_FBREAD 4
#define MSG_FBWRITE 5
#define MSG_FBCURSOR 6
#define MSG_FBWINDOW 7
#define MSG_FBZOOM 8
#define MSG_FBSCURSOR 9
#define MSG_FBSETVIEW 10
#define MSG_FBGETVIEW 11
#define MSG_FBRMAP 12
#define MSG_FBWMAP 13
#define MSG_FBHELP 14
#define MSG_FBREADRECT 15
#define MSG_FBWRITERECT 16
#define MSG_FBFLUSH 17
#define MSG_FBFREE 18
#define MSG_FBGETCURSOR 19
#define MSG_DATA 20
#define MSG_RETURN 21
#define MSG_CLOSE 22
#define MSG_ERROR 23
#define MSG_FBPOLL 30
#define MSG_FBSETCURSOR 31
#define MSG_FBBWREADRECT 32
#define MSG_FBBWWRITERECT 33
#define MSG_FBAUTH 34
/** Added to a request type: the asynchronous twin, performed without a reply. */
#define MSG_NORETURN 100

/** Bytes of a colour map on the wire: 256 red, green and blue 16-bit entries. */
#define FB_CMAP_WIRE_LEN 1536
/** Client slots of a server. */
#define MAX_CLIENTS 32
/** Characters of a session token (without terminator). */
#define FBS_TOKEN_LEN 64

/** Writes a colour map in its wire form (FB_CMAP_WIRE_LEN bytes) at buf. */
DM_EXPORT void fb_cmap_to_wire(unsigned char *buf, const fb_colormap *cmap);
/** Reads a colour map from its wire form at buf. */
DM_EXPORT void fb_cmap_from_wire(fb_colormap *cmap, const unsigned char *buf);

struct zurodo_obj;

/** One client slot; fbsc_fd 0 marks a free slot. */
struct zurodo_client {
    int fbsc_fd;                  /**< the connection's read descriptor */
    struct pkg_conn *fbsc_pkg;    /**< the client's connection */
    struct zurodo_obj *fbsc_fbsp; /**< back pointer to the server */
    int fbsc_authenticated;       /**< the client may be served */
    int fbsc_drop;                /**< the client is closed after the current batch */
    int fbsc_is_ipc;              /**< the slot holds the parent end of an IPC pair */
};

/** The server's listener record. */
struct zurodo_listener {
    int fbsl_fd;                    /**< listening descriptor, -1 when none */
    int fbsl_port;                  /**< port listened on, -1 when not listening */
    struct zurodo_obj *fbsl_fbsp;   /**< back pointer to the server */
    struct pkg_conn *fbsl_ipc_child;        /**< child end of the IPC pair, kept inheritable */
    struct pkg_listener *fbsl_pkg_listener; /**< the host's listener */
};

/** The framebuffer server, allocated zero-filled by its owner. */
struct zurodo_obj {
    struct fb *fbs_fb;                        /**< framebuffer served; null refuses requests */
    struct zurodo_listener fbs_listener;      /**< the listener */
    struct zurodo_client fbs_clients[MAX_CLIENTS]; /**< client slots */
    int (*fbs_is_listening)(struct zurodo_obj *);         /**< nonzero when listening */
    int (*fbs_listen_on_port)(struct zurodo_obj *, int);  /**< opens a listener; nonzero = ok */
    void (*fbs_open_server_handler)(struct zurodo_obj *); /**< starts watching the listener */
    void (*fbs_close_server_handler)(struct zurodo_obj *); /**< stops watching it */
    void (*fbs_open_client_handler)(struct zurodo_obj *, int, void *); /**< watches a slot */
    void (*fbs_close_client_handler)(struct zurodo_obj *, int);       /**< stops watching it */
    void (*fbs_open_ipc_client_handler)(struct zurodo_obj *, int, void *); /**< IPC slot; may be null */
    void (*fbs_close_ipc_client_handler)(struct zurodo_obj *, int);       /**< may be null */
    void (*fbs_callback)(void *);  /**< called after every batch of client input; may be null */
    void *fbs_clientData;          /**< its argument */
    struct zu_vls *fbs_msgs;       /**< receives listener and IPC set-up errors; may be null */
    char fbs_token[FBS_TOKEN_LEN + 1]; /**< session token, or empty */
    int fbs_require_auth;          /**< nonzero: unauthenticated clients are refused */
};

/** Starts listening from the given port on (see the port rules); 0, or 1 when none opened. */
DM_EXPORT int fbs_open(struct zurodo_obj *fbsp, int port);
/** Closes every client, the listener and the IPC child end; 0. */
DM_EXPORT int fbs_close(struct zurodo_obj *fbsp);
/** Creates an IPC pair whose parent end becomes an authenticated client; 0, or 1. */
DM_EXPORT int fbs_open_ipc(struct zurodo_obj *fbsp);
/** The IPC child end's "PKG_ADDR=..." environment entry, or null without a pair. */
DM_EXPORT const char *fbs_ipc_child_addr_env(struct zurodo_obj *fbsp);
/** Takes an accepted connection into the highest free slot; its index, or -1. */
DM_EXPORT int fbs_new_client(struct zurodo_obj *fbsp, struct pkg_conn *pcp, void *data);
/** Handles input for a client slot whose descriptor is readable. */
DM_EXPORT void fbs_existing_client_handler(struct zurodo_client *slot);
/** Keep-alive and large socket buffers on a client descriptor. */
DM_EXPORT void fbs_setup_socket(int fd);
/** The server's handler table (31 rows and the terminator). */
DM_EXPORT const struct pkg_switch *fbs_pkg_switch(void);
/** Fills fbs_token from ZURODO_TOKEN or 32 random bytes; 0, or 1 when no random source. */
DM_EXPORT int fbs_generate_token(struct zurodo_obj *fbsp);

ZU_EXTERN_C_END
