/*
 * Defines the credit wallet record and its three states, with the table that gives each state its
 * JSON text for reading and writing.
 */
#pragma once

#include "platform/enums/EnumTable.h"
#include "platform/json/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quill {

enum class QuillvaneWalletStatus { available, empty, overdrawn };

// Keep one row for each enumerator and the count in step with them.
inline constexpr EnumTable<QuillvaneWalletStatus, 3> kQuillvaneWalletStatusCases{{
    {QuillvaneWalletStatus::available, u"available"},
    {QuillvaneWalletStatus::empty, u"empty"},
    {QuillvaneWalletStatus::overdrawn, u"overdrawn"},
}};
constexpr const auto &enumCases(QuillvaneWalletStatus) { return kQuillvaneWalletStatusCases; }

// The credit wallet as the account store holds it.
struct QuillvaneWalletSummary {
    qint64 ledgerRevision = 0;
    qint64 balanceCredits = 0;
    // A default-made wallet is available with 0 credits, so it does not stand for an empty one.
    QuillvaneWalletStatus walletStatus = QuillvaneWalletStatus::available;

    static json::Decoded<QuillvaneWalletSummary> fromJson(const QJsonObject &object, const QString &path = {});
    QJsonObject toJson() const;
    bool operator==(const QuillvaneWalletSummary &) const = default;
};

} // namespace quill
