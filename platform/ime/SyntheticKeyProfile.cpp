#include "SyntheticKeyProfile.h"

namespace quill {

SyntheticKeyProfile syntheticKeyProfile(const HostIdentifier &host)
{
    if (host.toolkit == HostToolkit::gtk4)
        return SyntheticKeyProfile::none;
    if (host.toolkit == HostToolkit::glfw)
        return SyntheticKeyProfile::pressOnly;
    return SyntheticKeyProfile::pressAndRelease;
}

} // namespace quill
