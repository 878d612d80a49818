/*
 * Converts the wallet summary from and to JSON; all three fields are required.
 */
#include "QuillvaneWalletSummary.h"

namespace quill {

json::Decoded<QuillvaneWalletSummary> QuillvaneWalletSummary::fromJson(const QJsonObject &object, const QString &path)
{
    json::ObjectReader r(object, path);
    QuillvaneWalletSummary wallet;
    wallet.ledgerRevision = r.integer(QStringLiteral("ledger_revision"));
    wallet.balanceCredits = r.integer(QStringLiteral("balance_credits"));
    // The status is read from its own key and not worked out from balance_credits, so the two are
    // independent here and a balance of 0 does not by itself give "empty".
    wallet.walletStatus = r.enumValue<QuillvaneWalletStatus>(QStringLiteral("wallet_status"));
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
