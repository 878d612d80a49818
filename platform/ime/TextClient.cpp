#include "TextClient.h"

namespace quill {

CaretRectangle CaretRectangle::fromReported(QRect rect)
{
    return {rect, rect.width() > kMaxPlausibleSize || rect.height() > kMaxPlausibleSize};
}

HostIdentifier TextClient::hostIdentifier() const
{
    return quill::hostIdentifier(bundleIdentifier().value_or(QString()));
}

} // namespace quill
