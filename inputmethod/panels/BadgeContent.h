#pragma once

#include "inputmethod/panels/BadgeWindow.h"
#include "platform/locale/TextPicker.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace quill {

// The families of problems the action-status badge reports.
enum class BadgeKind { textReplacement, network, aiService, setup, update, unreadable };

// What the action-status badge shows for a status code and how long it stays.
struct BadgeContent {
    BadgeKind kind = BadgeKind::textReplacement;
    QString caption; // the symbol's description, in the interface language
    QString symbol;
    BadgeTint tint = BadgeTint::systemRed;
    std::chrono::milliseconds duration{};

    bool operator==(const BadgeContent &) const = default;
};

// What a status code does to the badge: 0, 1, 2 and 8 hide it, 5 to 7, 9
// to 12 and 14 show their content, and every other code (3, 4, 13) leaves it
// as it is.
enum class BadgeEffect { hide, keep, show };
BadgeEffect badgeEffect(quint8 status);

// The content of a code that shows a badge; nothing for the others. The
// caption is picked by `texts` at the call.
std::optional<BadgeContent> badgeContent(quint8 status, const TextPicker &texts);

} // namespace quill
