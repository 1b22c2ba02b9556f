#pragma once
// The simulate command's handler.

struct ged;

int simulate_command(struct ged *gedp, int argc, const char *argv[]);
