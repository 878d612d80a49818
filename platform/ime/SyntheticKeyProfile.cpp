#include "SyntheticKeyProfile.h"

namespace quill {

SyntheticKeyProfile syntheticKeyProfile(const HostIdentifier &host)
{
    // GTK 4 drops forwarded keys; Qt 6.4's IBus module crashes on one (it
    // looks the key up in a keyboard state it never made).
    if (host.toolkit == HostToolkit::gtk4 || host.toolkit == HostToolkit::qt)
        return SyntheticKeyProfile::none;
    if (host.toolkit == HostToolkit::glfw)
        return SyntheticKeyProfile::pressOnly;
    return SyntheticKeyProfile::pressAndRelease;
}

} // namespace quill
