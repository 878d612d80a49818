#include "TextClient.h"

namespace quill {

CaretRectangle CaretRectangle::fromReported(QRect rect)
{
    return {rect, rect.width() > kMaxPlausibleSize || rect.height() > kMaxPlausibleSize};
}

HostIdentifier TextClient::hostIdentifier() const
{
    const std::optional<QString> instance = windowInstanceName();
    return quill::hostIdentifier(bundleIdentifier().value_or(QString()),
                                 instance ? std::optional<QStringView>(*instance) : std::nullopt);
}

} // namespace quill
