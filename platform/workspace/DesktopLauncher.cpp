/*
 * Starts programs detached and asks the file manager over the session bus to show a file. If that
 * brings no normal reply, revealFile goes through start() with the file's folder, so a failure of
 * the fallback is logged there.
 */
#include "platform/workspace/DesktopLauncher.h"

#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace quill {

bool XdgDesktopLauncher::start(const QString &program, const QStringList &arguments)
{
    if (QProcess::startDetached(program, arguments))
        return true;
    logs::workspace().error(QStringLiteral("programStartFailed"), {{QStringLiteral("program"), program}});
    return false;
}

bool XdgDesktopLauncher::revealFile(const QString &path)
{
    QDBusMessage showItems = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                            QStringLiteral("/org/freedesktop/FileManager1"),
                                                            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    showItems << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The call blocks this thread for up to five seconds. An error reply or a time-out is not a
    // ReplyMessage and leads to the fallback.
    if (bus.isConnected() && bus.call(showItems, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
        return true;
    return start(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(QFileInfo(path).path()).toString(QUrl::FullyEncoded)});
}

} // namespace quill
