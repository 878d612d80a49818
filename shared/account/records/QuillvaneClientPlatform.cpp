/*
 * Converts the client platform to its lower-case text and back. The parser compares with what
 * `rawValue` returns, so "iOS" does not match "ios" and gives no value.
 */
#include "QuillvaneClientPlatform.h"

namespace quill {

QString rawValue(QuillvaneClientPlatform platform)
{
    switch (platform) {
    case QuillvaneClientPlatform::ios:
        return QStringLiteral("ios");
    case QuillvaneClientPlatform::ipados:
        return QStringLiteral("ipados");
    case QuillvaneClientPlatform::macos:
        return QStringLiteral("macos");
    }
    return {};
}

std::optional<QuillvaneClientPlatform> quillvaneClientPlatformFromRawValue(const QString &raw)
{
    // A new platform needs an entry in this list too, or its text would not parse.
    for (auto platform : {QuillvaneClientPlatform::ios, QuillvaneClientPlatform::ipados, QuillvaneClientPlatform::macos})
        if (rawValue(platform) == raw)
            return platform;
    return std::nullopt;
}

} // namespace quill
