#pragma once
// Library-internal pieces of the package library: error reporting, the debug log, the
// connection check and the helpers that the transports share.

#include <netpkt/pkg.h>
#include <stdarg.h>

namespace pkg_detail {

/// Size of the process-wide buffer that error texts are formatted into.
constexpr size_t kErrBufSize = 2148;

/// Formats a text into the shared error buffer and hands it to the error log (_pkg_errlog when
/// none is given).
void errlogf(pkg_errlog log, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/// Reports a failed system call as "<what>: errno=<n>" on standard error.
void _pkg_perror(pkg_errlog log, const char *what);

/// Opens the debug log once per process (LIB_PKG_DEBUG, else "/tmp/pkg.log"); it is used only
/// when it is a regular file owned by the user.
void _pkg_ck_debug();

/// True while the debug log is open.
bool debug_open();

/// Writes one line to the debug log, after the time prefix, when the log is open.
void trace(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/// Reports a bad connection pointer through _pkg_errlog and aborts.
[[noreturn]] void bad_pointer(const void *p, const char *file, int line);

/// Aborts unless pc is a live connection.
inline void check_conn(const pkg_conn *pc, const char *file, int line) {
    if (!pc || pc == PKC_ERROR || pc->pkc_magic != PKG_MAGIC) bad_pointer(pc, file, line);
}

/// True for a null or PKC_ERROR connection.
inline bool absent(const pkg_conn *pc) { return !pc || pc == PKC_ERROR; }

/// Sets the connection's address and its PKG_ADDR entry; an address too long for the record
/// leaves both empty rather than cut.
void set_addr(pkg_conn *pc, const char *addr);

/// Switches close-on-exec on or off for a descriptor: true on success.
bool set_cloexec(int fd, bool on);

}  // namespace pkg_detail

/// Aborts with the source position unless pc is a live connection.
#define PKG_CK(pc) ::pkg_detail::check_conn((pc), __FILE_NAME__, __LINE__)
