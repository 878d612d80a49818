#include "SignInUrlHandler.h"

#include "platform/log/Loggers.h"

namespace quill {

bool SignInUrlHandler::handle(const QUrl &url) const
{
    // The rest of the URL may carry codes or tokens meant for someone else.
    logs::settingsWindow().notice(QStringLiteral("openURLIgnored"),
                               {{QStringLiteral("scheme"), url.isValid() ? url.scheme() : QStringLiteral("invalid")}});
    return false;
}

} // namespace quill
