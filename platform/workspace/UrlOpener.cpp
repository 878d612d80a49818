/*
 * Hands web URLs to an external program. The check in isBrowserUrl runs before any process is
 * started, and a refusal and a failed start are logged under different names.
 */
#include "UrlOpener.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QProcess>

namespace quill {

bool isBrowserUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The host test matters on its own: "https:/path" parses as valid but names no server.
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

XdgUrlOpener::XdgUrlOpener(QString program) : m_program(std::move(program)) {}

bool XdgUrlOpener::open(const QUrl &url)
{
    // The URL itself stays out of the log: it may carry a sign-in code.
    if (!isBrowserUrl(url)) {
        logs::workspace().notice(QStringLiteral("urlOpenRefused"), {{QStringLiteral("reason"), QStringLiteral("notWebURL")}});
        return false;
    }
    if (!QProcess::startDetached(m_program, {url.toString(QUrl::FullyEncoded)})) {
        logs::workspace().error(QStringLiteral("urlOpenFailed"), {{QStringLiteral("program"), m_program}});
        return false;
    }
    return true;
}

} // namespace quill
