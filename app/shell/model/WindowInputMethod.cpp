#include "WindowInputMethod.h"

namespace quill {

WindowInputMethod WindowInputMethod::choose(const QString &requestedModule, bool ibusDaemonRuns,
                                            bool ibusAddressNotAFile)
{
    if (ibusAddressNotAFile && requestedModule == u"ibus")
        return {};
    if (requestedModule.isEmpty() && ibusDaemonRuns)
        return throughIbus();
    return {requestedModule, ibusDaemonRuns};
}

WindowInputMethod::Reach WindowInputMethod::reach() const
{
    if (!ibusDaemonRan)
        return Reach::noDaemon;
    return module == u"ibus" ? Reach::ibus : Reach::otherModule;
}

} // namespace quill
