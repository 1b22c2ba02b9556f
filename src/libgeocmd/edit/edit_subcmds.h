#pragma once
// The generic subcommands of the edit command, one class each; the command keeps one static
// object of every class.

#include <geocmd/edit.h>
#include <geocmd/subcmd.h>

#include <string>

#define EDIT_SUBCMD_CLASS(cls)                                                       \
    class cls : public ged_subcmd {                                                  \
      public:                                                                        \
        std::string usage() override;                                                \
        std::string purpose() override;                                              \
        int exec(struct ged *gedp, void *ctx, int argc, const char **argv) override; \
    };

EDIT_SUBCMD_CLASS(cmd_mat)
EDIT_SUBCMD_CLASS(cmd_reset)
EDIT_SUBCMD_CLASS(cmd_revert)
EDIT_SUBCMD_CLASS(cmd_checkpoint)
EDIT_SUBCMD_CLASS(cmd_scale)
EDIT_SUBCMD_CLASS(cmd_translate)
EDIT_SUBCMD_CLASS(cmd_tra)
EDIT_SUBCMD_CLASS(cmd_rotate)
#undef EDIT_SUBCMD_CLASS

/// perturb keeps the run and the factor of its current call.
class cmd_perturb : public ged_subcmd {
  public:
    std::string usage() override;
    std::string purpose() override;
    int exec(struct ged *gedp, void *ctx, int argc, const char **argv) override;

  private:
    ged_edit_ctx *ctx_ = nullptr;
    double factor_ = 0.0;
};

/// The edit context of a subcommand call, or null when the call cannot run (a null context,
/// run record or argument vector, no arguments, or no object to edit).
ged_edit_ctx *edit_subcmd_ctx(struct ged *gedp, void *ctx, int argc, const char **argv);

/// The usage text and "\n" into the result; GED_ERROR.
int edit_subcmd_usage(struct ged *gedp, ged_subcmd *cmd);
