#include "TextClient.h"

namespace quill {

CaretRectangle CaretRectangle::fromReported(QRect rect, bool relativeToWindow)
{
    return {rect, rect.width() > kMaxPlausibleSize || rect.height() > kMaxPlausibleSize, relativeToWindow};
}

HostIdentifier TextClient::hostIdentifier() const
{
    const std::optional<QString> name = desktopApplicationName();
    return quill::hostIdentifier(bundleIdentifier().value_or(QString()),
                                 name ? std::optional<QStringView>(*name) : std::nullopt);
}

} // namespace quill
