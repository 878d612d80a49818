/*
 * Converts a service mode to its raw text and back; text matching neither name exactly, letter
 * case included, gives none rather than a default.
 */
#include "ServiceMode.h"

namespace quill {

QString rawValue(ServiceMode mode)
{
    return mode == ServiceMode::customKey ? QStringLiteral("customKey") : QStringLiteral("quillCard");
}

std::optional<ServiceMode> serviceModeFromRawValue(const QString &raw)
{
    if (raw == u"quillCard")
        return ServiceMode::quillCard;
    if (raw == u"customKey")
        return ServiceMode::customKey;
    return std::nullopt;
}

} // namespace quill
