#pragma once
// The env command's handler.

struct ged;

int env_command(struct ged *gedp, int argc, const char *argv[]);
