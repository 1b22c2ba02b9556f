#pragma once
// Result flags, magic numbers and function types shared by every command of the library.

#include <stdint.h>
#include <geocmd/export.h>

/// Result flags returned by commands (combined with bitwise or).
#define GED_OK 0x00000        ///< success
#define GED_ERROR 0x00001     ///< failure; the result string says why
#define GED_HELP 0x00002      ///< a usage text was written into the result string
#define GED_MORE 0x00004      ///< more arguments are needed; the result string holds a prompt
#define GED_UNKNOWN 0x00010   ///< no command of that name; always returned with GED_ERROR
#define GED_EXIT 0x00020      ///< the host should end
#define GED_OVERRIDE 0x00040  ///< ged_clbk_set replaced an existing registration

/// Magic number of the command context's private part.
#define GED_MAGIC 0x20474544u
/// Magic number of a child-process record of a context.
#define GED_SUBPROCESS_MAGIC 0x65786563u

/// Prefix of the second name under which every static command is registered.
#define GED_CMD_ALIAS_PREFIX "_kedra_"

ZU_EXTERN_C_BEGIN

struct ged;

/// A command: runs against a context with its argument vector (argv[0] is the name it was
/// called under) and returns result flags.
typedef int (*ged_cmd_func)(struct ged *gedp, int argc, const char *argv[]);

/// A host callback run before, during or after a command; 0 means success.
typedef int (*ged_clbk_func)(int argc, const char *argv[], struct ged *gedp, void *data);

ZU_EXTERN_C_END
