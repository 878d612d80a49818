#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace quill {

class TextPicker;

// What an own key tells about itself: when it expires.
struct APIKeyInspection {
    QDateTime expiresAt;

    // A sentence about the expiry at `now` for the account page, in the
    // language `texts` picks, with the relative part written by that
    // language's formatter.
    QString expiryMessage(const TextPicker &texts, const QDateTime &now) const;

    bool operator==(const APIKeyInspection &) const = default;
};

// The expiry claim of a key that is a JSON Web Token, read without checking
// the signature. None for anything else, including an "exp" that is not a
// finite number or lies outside the years 1 to 9999.
std::optional<APIKeyInspection> inspectAPIKeyExpiry(const QString &key);

// Describes a moment relative to another in a locale's short style
// ("in 6 days", "2 hr. ago", "6天后").
class RelativeDateFormatter {
public:
    explicit RelativeDateFormatter(const QString &localeName);
    ~RelativeDateFormatter();
    RelativeDateFormatter(RelativeDateFormatter &&) noexcept;
    RelativeDateFormatter &operator=(RelativeDateFormatter &&) noexcept;

    QString localizedString(const QDateTime &date, const QDateTime &relativeTo) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// "zh_CN" under a Chinese interface, else "en_US".
RelativeDateFormatter makeRelativeDateFormatter(const TextPicker &texts);

} // namespace quill
