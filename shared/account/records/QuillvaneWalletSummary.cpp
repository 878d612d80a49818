/*
 * Carries the wallet between its JSON form and the typed record, with the status kept as text in
 * JSON and as an enum in memory. An unknown status fails the whole decode, so no default stands in
 * for it.
 */
#include "QuillvaneWalletSummary.h"

namespace quill {

QString rawValue(QuillvaneWalletStatus status)
{
    switch (status) {
    case QuillvaneWalletStatus::available:
        return QStringLiteral("available");
    case QuillvaneWalletStatus::empty:
        return QStringLiteral("empty");
    case QuillvaneWalletStatus::overdrawn:
        return QStringLiteral("overdrawn");
    }
    return {};
}

std::optional<QuillvaneWalletStatus> quillvaneWalletStatusFromRawValue(const QString &raw)
{
    // Compares with `rawValue`, so a new status must be added both to this list and to the switch
    // above.
    for (auto status : {QuillvaneWalletStatus::available, QuillvaneWalletStatus::empty, QuillvaneWalletStatus::overdrawn})
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

json::Decoded<QuillvaneWalletSummary> QuillvaneWalletSummary::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    QuillvaneWalletSummary wallet;
    wallet.ledgerRevision = r.integer(QStringLiteral("ledger_revision"));
    wallet.balanceCredits = r.integer(QStringLiteral("balance_credits"));
    const QString status = r.string(QStringLiteral("wallet_status"));
    // The text is judged only when the fields were read without error, so a missing status is not
    // also reported as an unknown value.
    if (r.ok()) {
        if (const auto parsed = quillvaneWalletStatusFromRawValue(status))
            wallet.walletStatus = *parsed;
        else
            r.fail(QStringLiteral("wallet_status"), QStringLiteral("unknown value"));
    }
    return r.finish(std::move(wallet));
}

QJsonObject QuillvaneWalletSummary::toJson() const
{
    return QJsonObject{
        {QStringLiteral("ledger_revision"), ledgerRevision},
        {QStringLiteral("balance_credits"), balanceCredits},
        {QStringLiteral("wallet_status"), rawValue(walletStatus)},
    };
}

} // namespace quill
