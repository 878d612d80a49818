#pragma once

// libxcb's XKB header names a member `explicit`, a C++ keyword: renamed for
// the include alone (none of ours reads it).
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
