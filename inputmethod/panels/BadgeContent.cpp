/*
 * Two switches over the same status codes drive the badge: one decides whether a code hides, keeps
 * or shows it, the other supplies what is drawn and for how long. They have to agree, because a
 * code marked as show but without content leaves the badge as it was.
 */
#include "BadgeContent.h"

#include "inputmethod/panels/PanelTexts.h"

namespace quill {

using namespace std::chrono_literals;

BadgeEffect badgeEffect(quint8 status)
{
    switch (status) {
    case 0:
    case 1:
    case 2:
    case 8: return BadgeEffect::hide;
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14: return BadgeEffect::show;
    default: return BadgeEffect::keep;
    }
}

std::optional<BadgeContent> badgeContent(quint8 status, const TextPicker &texts)
{
    switch (status) {
    case 5:
    case 6:
    case 7:
        // The three codes share one kind, so a 6 that arrives while the badge of a 5 is visible
        // counts as a repeat of it.
        return BadgeContent{BadgeKind::textReplacement, texts(PanelTexts::textNotReplaced),
                            QStringLiteral("exclamationmark.triangle.fill"), BadgeTint::systemRed, 2s};
    case 9:
        return BadgeContent{BadgeKind::network, texts(PanelTexts::networkUnavailable),
                            QStringLiteral("wifi.exclamationmark"), BadgeTint::systemOrange, 2s};
    case 10:
        return BadgeContent{BadgeKind::aiService, texts(PanelTexts::aiServiceError), QStringLiteral("sparkles"),
                            BadgeTint::systemRed, 2s};
    case 11:
        return BadgeContent{BadgeKind::setup, texts(PanelTexts::setupRequired), QStringLiteral("gearshape.fill"),
                            BadgeTint::systemOrange, 3s};
    case 12:
        return BadgeContent{BadgeKind::update, texts(PanelTexts::updateRequired), QStringLiteral("arrow.down.app.fill"),
                            BadgeTint::systemOrange, 3s};
    case 14:
        // Same symbol as textReplacement but a kind of its own, so it replaces that badge.
        return BadgeContent{BadgeKind::unreadable, texts(PanelTexts::fieldUnreadable),
                            QStringLiteral("exclamationmark.triangle.fill"), BadgeTint::systemOrange, 3s};
    default: return std::nullopt;
    }
}

} // namespace quill
