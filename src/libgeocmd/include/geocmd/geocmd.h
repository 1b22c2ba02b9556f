#pragma once
// The command library's public interface in one include.

#include <geocmd/commands.h>
#include <geocmd/defines.h>
#include <geocmd/editit.h>
#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <geocmd/rt_launch.h>
#include <geocmd/selections.h>
#include <geocmd/tab_complete.h>
#include <geocmd/trace.h>
#include <geocmd/util.h>
#include <geocmd/view_args.h>
