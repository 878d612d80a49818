/*
 * Flags caret rectangles too large to be real, and caches what is derived from the client's two
 * names.
 */
#include "TextClient.h"

namespace quill {

CaretRectangle CaretRectangle::fromReported(QRect rect, bool relativeToWindow)
{
    // The limit itself still passes: a width of 192 is plausible, 193 is flagged.
    return {rect, rect.width() > kMaxPlausibleSize || rect.height() > kMaxPlausibleSize, relativeToWindow};
}

const TextClient::Host &TextClient::host() const
{
    std::optional<QString> clientName = bundleIdentifier();
    std::optional<QString> desktopName = desktopApplicationName();
    // An absent name and an empty one differ here, though an absent client name is looked up as
    // empty.
    if (!m_host || m_host->clientName != clientName || m_host->desktopName != desktopName) {
        const HostIdentifier identifier =
            quill::hostIdentifier(clientName.value_or(QString()),
                                  desktopName ? std::optional<QStringView>(*desktopName) : std::nullopt);
        // The names are moved only now, because the lookup above still viewed desktopName's
        // characters.
        m_host = Host{std::move(clientName), std::move(desktopName), identifier, identifier.surfaceKey()};
    }
    return *m_host;
}

} // namespace quill
