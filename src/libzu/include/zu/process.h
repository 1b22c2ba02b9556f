#pragma once
// Child processes: start programs with pipes on their standard streams, run a function in a forked
// child with its output captured, process identifiers, and the interactive-terminal test.

#include <stdio.h>
#include <zu/export.h>

struct zu_vls;

ZU_EXTERN_C_BEGIN

/// Option of zu_process_create and zu_process_func: standard error joins the standard-output
/// capture.
#define ZU_PROCESS_ERR_AS_OUT 0x1

/// Handle of one child started by zu_process_create; freed by zu_process_wait_n.
struct zu_process {
    char *cmd;     // own copy of the program name (the first argument)
    int argc;      // number of arguments
    char **argv;   // own copies of the arguments, followed by a null entry
    FILE *fp_in;   // stream on fd_in, null until zu_process_file_open makes it
    FILE *fp_out;  // stream on fd_out, null until zu_process_file_open makes it
    FILE *fp_err;  // stream on fd_err, null until zu_process_file_open makes it
    int fd_in;     // write end of the child's standard input, -1 when closed
    int fd_out;    // read end of the child's standard output (standard error under ERR_AS_OUT)
    int fd_err;    // read end of the child's standard error, -1 when closed
    int pid;       // the child's process id and process-group id; -1 when it failed to start
};
typedef struct zu_process zu_process;

/// Caller-owned result record of zu_process_func.
struct zu_process_result {
    int exit_code;       // the child's exit status (0-255); -1 until a normal exit is seen
    int signalled;       // 1 when a signal ended the child
    int signal_number;   // the signal that ended it, else 0
    int timed_out;       // 1 when the time limit expired and the child was killed
    struct zu_vls *out;  // receives the child's standard output; may be null
    struct zu_vls *err;  // receives the child's standard error; may be null or equal out
};
typedef struct zu_process_result zu_process_result;

/// Starts the program argv[0] (searched on PATH) in its own process group with piped streams.
ZU_EXPORT void zu_process_create(struct zu_process **pinfo, const char **argv, int opts);

/// Builds the vector from cmd and the counted arguments and starts it through zu_process_create.
ZU_EXPORT void zu_process_exec(struct zu_process **pinfo, const char *cmd, int argc,
                               const char **argv, int err_as_out, int flag2);

/// The descriptor of stream `which` (0 input, 1 output, 2 error), or -1.
ZU_EXPORT int zu_process_fileno(struct zu_process *pinfo, int which);

/// The stream `which` of the handle, created with fdopen on first use; null on bad arguments.
ZU_EXPORT FILE *zu_process_file_open(struct zu_process *pinfo, int which);

/// Older name of zu_process_file_open.
ZU_EXPORT FILE *zu_process_open(struct zu_process *pinfo, int which);

/// Closes stream `which` if it was opened and marks its stream and descriptor slots closed.
ZU_EXPORT void zu_process_file_close(struct zu_process *pinfo, int which);

/// Older name of zu_process_file_close.
ZU_EXPORT void zu_process_close(struct zu_process *pinfo, int which);

/// One read of at most n bytes from stream 1 or 2 into buff; read's result, or -1 on bad arguments.
ZU_EXPORT int zu_process_read_n(struct zu_process *pinfo, int which, int n, char *buff);

/// As zu_process_read_n; *count gets the bytes read, and the result is 1 for data, else -1.
ZU_EXPORT int zu_process_read(char *buff, int *count, struct zu_process *pinfo, int which, int n);

/// 1 when data or end of file can be read on fd right now, else 0; never waits.
ZU_EXPORT int zu_process_pending(int fd);

/// The child's process id, or -1 for a null handle.
ZU_EXPORT int zu_process_pid(struct zu_process *pinfo);

/// Stores the handle's program name and argument vector through the non-null pointers; argc.
ZU_EXPORT int zu_process_args_n(struct zu_process *pinfo, const char **cmd,
                                const char *const **argv);

/// zu_process_args_n with the handle as the last argument.
ZU_EXPORT int zu_process_args(const char **cmd, const char *const **argv, struct zu_process *pinfo);

/// 1 while the child has not ended; collects its status when it has.
ZU_EXPORT int zu_process_alive(struct zu_process *pinfo);

/// 1 while the child process `pid` has not ended, else 0.
ZU_EXPORT int zu_pid_alive(int pid);

/// Sends SIGKILL to the process group `pid`; 1 on success, 0 otherwise or for a non-positive id.
ZU_EXPORT int zu_pid_terminate(int pid);

/// The calling process's id.
ZU_EXPORT int zu_pid(void);

/// The calling process's id (same as zu_pid).
ZU_EXPORT int zu_process_id(void);

/// Waits (timeout in microseconds, 0 for none) for the child, frees the handle and nulls *pinfo.
ZU_EXPORT int zu_process_wait_n(struct zu_process **pinfo, int timeout);

/// zu_process_wait_n that also stores, when exit_code is not null, the child's exit status (0-255)
/// after a normal exit, or -1 when it did not exit by itself (a signal, the limit, a child that
/// was gone or never started).
ZU_EXPORT int zu_process_wait_status(struct zu_process **pinfo, int timeout, int *exit_code);

/// zu_process_wait_n on a copy of the pointer; *aborted is set to 1 when a signal ended the child.
ZU_EXPORT int zu_process_wait(int *aborted, struct zu_process *pinfo, int timeout);

/// Runs func(data) in a forked child with its output captured; its exit status, 1067 or -1.
ZU_EXPORT int zu_process_func(struct zu_process_result *result, int (*func)(void *), void *data,
                              int timeout, int opts);

/// 1 when the process counts as interactive, 0 when standard input carries piped data.
ZU_EXPORT int zu_interactive(void);

ZU_EXTERN_C_END
