#include "BundleInfo.h"

#include "platform/json/Json.h"
#include "platform/log/Log.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quill {

namespace {

// An information file is a handful of keys; anything larger is not one.
constexpr qint64 kMaximumFileBytes = 1024 * 1024;

BundleInfo unreadable(const QString &path, const QString &reason, LogLevel level = LogLevel::error)
{
    // The file name only: the full path would carry the user's home folder.
    logs::bundle().log(level, QStringLiteral("bundleInfoUnreadable"),
                       {{QStringLiteral("file"), QFileInfo(path).fileName()}, {QStringLiteral("reason"), reason}});
    return BundleInfo();
}

QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace

BundleInfo BundleInfo::forProgram(const QString &programName)
{
    const QString overridden = qEnvironmentVariable("QUILL_BUNDLE_INFO");
    if (!overridden.isEmpty())
        return fromFile(overridden);
    return fromFile(QDir(executableDirectory()).filePath(programName + QStringLiteral(".info.json")));
}

BundleInfo BundleInfo::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return unreadable(path, QStringLiteral("missing"), LogLevel::notice);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(path, QStringLiteral("unreadable"));
    // Read one byte past the limit so that files whose size the file system
    // does not report (pipes, proc files) are bounded too.
    const QByteArray bytes = file.read(kMaximumFileBytes + 1);
    if (bytes.size() > kMaximumFileBytes)
        return unreadable(path, QStringLiteral("too large"));
    const json::Decoded<QJsonObject> values = json::parseObject(bytes);
    if (!values)
        return unreadable(path, values.error().reason);
    return BundleInfo(*values);
}

std::optional<QJsonValue> BundleInfo::value(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return v;
}

std::optional<QString> BundleInfo::string(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace quill
