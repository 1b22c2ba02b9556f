#pragma once
// Diagnostics for a process in trouble: call-stack backtraces and appended crash reports.

#include <stdio.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

// Writes the calling process's call stack to fp (null = standard output), from the C library's
// stack walker or else from a debugger run on the process with `program` (null = the installed
// program); 1 when a stack was written or the debugger was run, 0 when neither was possible.
ZU_EXPORT int zu_backtrace_app(FILE *fp, const char *program);

// zu_backtrace_app with the installed program.
ZU_EXPORT int zu_backtrace(FILE *fp);

// Appends a crash report (banner, command, process, path, date, call stack, system information)
// to the file `filename`, naming `program` (null = the installed program); 1 when written, else 0.
ZU_EXPORT int zu_crashreport_app(const char *filename, const char *program);

// zu_crashreport_app with the installed program.
ZU_EXPORT int zu_crashreport(const char *filename);

ZU_EXTERN_C_END
