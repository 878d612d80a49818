/*
 * Picks the input module from the request and the daemon's state, then sorts the outcome into the
 * cases the user can be told about.
 */
#include "WindowInputMethod.h"

namespace quill {

WindowInputMethod WindowInputMethod::choose(const QString &requestedModule, bool ibusDaemonRuns,
                                            bool ibusAddressNotAFile, bool ibusDaemonSilent)
{
    if (ibusAddressNotAFile && requestedModule == u"ibus")
        return {};
    if (ibusDaemonSilent && (requestedModule.isEmpty() || requestedModule == u"ibus"))
        return {QString(), true, true};
    if (requestedModule.isEmpty() && ibusDaemonRuns)
        return throughIbus();
    return {requestedModule, ibusDaemonRuns};
}

WindowInputMethod::Reach WindowInputMethod::reach() const
{
    if (!ibusDaemonRan)
        return Reach::noDaemon;
    // Tested before the module: choose leaves the module empty for a silent daemon, which would
    // otherwise count as otherModule.
    if (ibusDaemonSilent)
        return Reach::silentDaemon;
    return module == u"ibus" ? Reach::ibus : Reach::otherModule;
}

} // namespace quill
