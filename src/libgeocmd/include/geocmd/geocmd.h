#pragma once
// The command library's public interface in one include.

#include <geocmd/defines.h>
#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <geocmd/util.h>
