#pragma once

#include "platform/ime/HostIdentifier.h"

namespace quill {

// How a client's toolkit takes the keys the input method sends it. Most
// act on a press and ignore the release; kitty (GLFW) acts on a release as
// on a press, so a pair would delete two characters; GTK 4 drops forwarded
// keys altogether.
enum class SyntheticKeyProfile { pressAndRelease, pressOnly, none };

SyntheticKeyProfile syntheticKeyProfile(const HostIdentifier &host);

} // namespace quill
