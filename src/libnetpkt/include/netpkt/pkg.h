#pragma once
// Package messages and connections: typed, length-framed messages (packages) over a byte stream
// (a TCP or local socket, a pair of pipes or fifos, or standard input and output), with
// coalesced output, buffered input, header resynchronisation and dispatch to handler tables.
// Single-threaded: one connection belongs to one thread at a time.

#include <netpkt/export.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/// Magic number of every package header (bytes 0x41, 0xFE on the wire) and of a live connection.
#define PKG_MAGIC 0x41FE
/// Size of a connection's output buffer for coalesced small messages.
#define PKG_STREAMLEN 32768
/// Largest body that is coalesced into the output buffer.
#define PKG_MAXQLEN 512
/// Descriptor value that asks _pkg_makeconn for a stdio-mode connection.
#define PKG_STDIO_MODE (-3)
/// Default body limit of a connection: room for the largest framebuffer message
/// (3 x 8192 x 8192 + 16 bytes).
#define PKG_DEFAULT_MAX_LEN ((size_t)256 * 1024 * 1024)
/// Largest body limit that pkg_set_max_len accepts.
#define PKG_LIMIT_MAX_LEN ((size_t)0x7FFFFFF0)
/// Result of the connection-returning calls on failure: the pointer value with all bits set.
#define PKC_ERROR ((struct pkg_conn *)(intptr_t)-1)

PKG_EXTERN_C_BEGIN

struct pkg_conn;

/// An error log: receives one formatted text per report.
typedef void (*pkg_errlog)(const char *msg);
/// A message handler: gets the connection and the body (null for an empty body), which it owns.
typedef void (*pkg_handler)(struct pkg_conn *pc, char *buf);
/// Secure-transport callbacks that replace read, write and close-time release.
typedef ssize_t (*pkg_tls_read_fn)(void *ctx, void *buf, size_t len);
typedef ssize_t (*pkg_tls_write_fn)(void *ctx, const void *buf, size_t len);
typedef void (*pkg_tls_free_fn)(void *ctx);

/// Wire header: 8 bytes, every field big-endian, no padding.
struct pkg_header {
    unsigned char pkh_magic[2];  ///< always 0x41, 0xFE
    unsigned char pkh_type[2];   ///< message type
    unsigned char pkh_len[4];    ///< body length in bytes
};

/// One row of a handler table; a table ends at the first row whose handler is null.
struct pkg_switch {
    uint16_t pks_type;         ///< message type
    pkg_handler pks_handler;   ///< called with (connection, body)
    const char *pks_title;     ///< describes the message, for listings
    void *pks_user_data;       ///< handed to the handler as pkc_user_data
};

/// One connection, made zero-filled by _pkg_makeconn and released only by pkg_close.
struct pkg_conn {
    int pkc_fd;          ///< descriptor of a single-descriptor connection; negative in stdio mode
    int pkc_in_fd;       ///< descriptor read in stdio mode (pkc_fd otherwise)
    int pkc_out_fd;      ///< descriptor written in stdio mode (pkc_fd otherwise)
    const struct pkg_switch *pkc_switch;  ///< handler table used by dispatch
    pkg_errlog pkc_errlog;                ///< error log (_pkg_errlog when none was given)
    struct pkg_header pkc_hdr;  ///< header of the message being received (wire bytes)
    size_t pkc_len;             ///< body length of that message
    uint16_t pkc_type;          ///< type of that message
    void *pkc_user_data;        ///< user data of the row whose handler runs, else null
    char pkc_stream[PKG_STREAMLEN];  ///< coalesced output; staging area of the secure transport
    uint32_t pkc_magic;  ///< PKG_MAGIC while the connection lives
    int pkc_strpos;      ///< bytes waiting in pkc_stream
    char *pkc_inbuf;     ///< input buffer (allocated on first read)
    int pkc_incur;       ///< next unread byte in pkc_inbuf
    int pkc_inend;       ///< end of the valid bytes in pkc_inbuf
    int pkc_inlen;       ///< capacity of pkc_inbuf
    int pkc_left;        ///< body bytes still to receive; -1 while a header is awaited
    char *pkc_buf;       ///< body buffer of the current message, or null
    char *pkc_curpos;    ///< where the next body byte goes in pkc_buf
    void *pkc_server_data;  ///< the owner's; never read by the library
    void *pkc_tls_ctx;      ///< context of the three secure-transport callbacks
    pkg_tls_read_fn pkc_tls_read;    ///< replaces read when set
    pkg_tls_write_fn pkc_tls_write;  ///< replaces write and writev when set
    pkg_tls_free_fn pkc_tls_free;    ///< called with pkc_tls_ctx when a socket connection closes
    char pkc_addr[128];      ///< the connection's address text, empty when it has none
    char pkc_addr_env[160];  ///< the environment entry "PKG_ADDR=<pkc_addr>"
    int pkc_stdio_mode;      ///< 1 when reading pkc_in_fd and writing pkc_out_fd
    size_t pkc_max_len;      ///< largest body accepted from the peer (PKG_DEFAULT_MAX_LEN)
};

/// Stores s as big-endian 16 bits at msgp; returns msgp + 2.
PKG_EXPORT unsigned char *pkg_pshort(unsigned char *msgp, uint16_t s);
/// Stores l as big-endian 32 bits at msgp; returns msgp + 4.
PKG_EXPORT unsigned char *pkg_plong(unsigned char *msgp, uint32_t l);
/// Reads big-endian 16 bits at msgp.
PKG_EXPORT uint16_t pkg_gshort(const unsigned char *msgp);
/// Reads big-endian 32 bits at msgp.
PKG_EXPORT uint32_t pkg_glong(const unsigned char *msgp);

/// The default error log: the text goes to the debug log (when open) and to standard error.
PKG_EXPORT void _pkg_errlog(const char *msg);

/// A new connection on fd (PKG_STDIO_MODE for stdio mode, descriptors filled in by the caller),
/// or PKC_ERROR.
PKG_EXPORT struct pkg_conn *_pkg_makeconn(int fd, const struct pkg_switch *switchp,
                                          pkg_errlog errlog);
/// A connection over an existing socket; PKC_ERROR for a negative descriptor.
PKG_EXPORT struct pkg_conn *pkg_adopt_socket(int fd, const struct pkg_switch *switchp,
                                             pkg_errlog errlog);
/// A connection reading rfd and writing wfd: single-descriptor when wfd is negative or equal,
/// else stdio mode; PKC_ERROR for a negative rfd.
PKG_EXPORT struct pkg_conn *pkg_adopt_fds(int rfd, int wfd, const struct pkg_switch *switchp,
                                          pkg_errlog errlog);
/// A stdio-mode connection reading descriptor 0 and writing descriptor 1.
PKG_EXPORT struct pkg_conn *pkg_adopt_stdio(const struct pkg_switch *switchp, pkg_errlog errlog);

/// Sends one message; returns the body bytes sent, or -1.
PKG_EXPORT int pkg_send(int type, const char *buf, size_t len, struct pkg_conn *pc);
/// Sends one message whose body is buf1 followed by buf2; returns len1 + len2, or -1.
PKG_EXPORT int pkg_2send(int type, const char *buf1, size_t len1, const char *buf2, size_t len2,
                         struct pkg_conn *pc);
/// Appends a small message to the output buffer (body + 8 returned); larger bodies are sent
/// at once with pkg_send.
PKG_EXPORT int pkg_stream(int type, const char *buf, size_t len, struct pkg_conn *pc);
/// Writes the output buffer; returns the bytes written, 0 when nothing waited, -1 on error.
PKG_EXPORT int pkg_flush(struct pkg_conn *pc);
/// Reads what the peer has sent into the input buffer: 1 when bytes came, 0 at end of input,
/// -1 on error.
PKG_EXPORT int pkg_suckin(struct pkg_conn *pc);
/// Dispatches every complete message already buffered, without reading; returns the number
/// dispatched, or minus the number of errors.
PKG_EXPORT int pkg_process(struct pkg_conn *pc);
/// Reads and dispatches one whole message: 1 when dispatched, 0 when it had no handler, -1 on
/// error.
PKG_EXPORT int pkg_block(struct pkg_conn *pc);
/// Waits for a message of the type, dispatching others, and copies its body into buf (len
/// bytes at most); returns the bytes placed, 0 for an empty body, -1 on error.
PKG_EXPORT int pkg_waitfor(int type, char *buf, size_t len, struct pkg_conn *pc);
/// Waits for a message of the type, dispatching others; returns its body in a new buffer that
/// the caller frees, or null (also for an empty body).
PKG_EXPORT char *pkg_bwaitfor(int type, struct pkg_conn *pc);
/// Flushes waiting output, closes the descriptors and frees the connection.
PKG_EXPORT void pkg_close(struct pkg_conn *pc);

/// The descriptor read from; -1 for a null or PKC_ERROR connection.
PKG_EXPORT int pkg_get_read_fd(const struct pkg_conn *pc);
/// The descriptor written to; -1 for a null or PKC_ERROR connection.
PKG_EXPORT int pkg_get_write_fd(const struct pkg_conn *pc);
/// 1 for a stdio-mode connection, else 0.
PKG_EXPORT int pkg_is_stdio_mode(const struct pkg_conn *pc);
/// Sets the socket's send buffer size: 0 (also in stdio mode, where nothing is done) or -1.
PKG_EXPORT int pkg_set_send_buffer(struct pkg_conn *pc, int size);
/// Sets the socket's receive buffer size: 0 (also in stdio mode, where nothing is done) or -1.
PKG_EXPORT int pkg_set_recv_buffer(struct pkg_conn *pc, int size);
/// Switches TCP_NODELAY on (flag 1) or off (0): 0 (also in stdio mode) or -1.
PKG_EXPORT int pkg_set_nodelay(struct pkg_conn *pc, int flag);
/// Sets the largest body accepted from the peer: 0, or -1 for a null or PKC_ERROR connection or
/// a limit above PKG_LIMIT_MAX_LEN.
PKG_EXPORT int pkg_set_max_len(struct pkg_conn *pc, size_t bytes);
/// Routes the connection's reads and writes through the secure-transport callbacks: 0 or -1.
PKG_EXPORT int pkg_set_tls(struct pkg_conn *pc, void *ctx, pkg_tls_read_fn read_fn,
                           pkg_tls_write_fn write_fn, pkg_tls_free_fn free_fn);
/// The library's version text.
PKG_EXPORT const char *pkg_version(void);

PKG_EXTERN_C_END
