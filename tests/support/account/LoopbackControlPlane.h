#pragma once

#include "tests/support/http/LoopbackHttpServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <mutex>
#include <optional>

namespace quill::test {

// The product's control plane in miniature, on a loopback server: accounts
// with wallets, sessions, the device-code sign-in, managed credentials and
// refresh tokens bound to a device, the client policy, the pack sync, the
// pack catalogue with purchase and download, session revocation and account
// deletion. It keeps state across requests like the real service, so whole
// flows run over real HTTP. A script on the server (`server().answer(...)`)
// overrides answers for good; `failNext` overrides the next one only.
//
// Bodies are written by hand here, not by the client's encoders, so a
// mismatch of the two shows.
class LoopbackControlPlane {
public:
    struct Account {
        QString userID;
        QString email;
        qint64 balanceCredits = 500; // 0 reads as "empty", below 0 as "overdrawn"
    };

    enum class DeviceOutcome { approve, deny, expire };
    struct DeviceCodePlan {
        qint64 expiresIn = 900;
        qint64 interval = 5;
        bool sendCompleteUri = true;
        std::optional<QString> verificationUri = std::nullopt; // default: <base>/device
        int slowDownPolls = 0;                  // first answers: "slow_down"
        int pendingPolls = 1;                   // then: "authorization_pending"
        DeviceOutcome outcome = DeviceOutcome::approve;
        QString approvingUserID = {};           // default: the first account
    };

    // A pack on offer: its downloadable JSON (a LexiconSyncPack object) and
    // its price; a free pack is unlocked for everyone, signed in or not.
    struct PackListing {
        QJsonObject pack;
        qint64 priceCredits = 0;
    };

    struct IssuedCredential {
        QString bearerKind; // "session" or "refresh"
        QString deviceID;
        QString apiKey;
        bool operator==(const IssuedCredential &) const = default;
    };

    explicit LoopbackControlPlane(LoopbackHttpServer::Scheme scheme = LoopbackHttpServer::Scheme::https);

    LoopbackHttpServer &server() { return m_server; }
    const LoopbackHttpServer &server() const { return m_server; }
    QUrl baseUrl() const { return m_server.baseUrl(); }
    QString certificateFile() const { return m_server.certificateFile(); }

    // ---- accounts and sessions ----
    void addAccount(Account account);
    std::optional<Account> account(const QString &userID) const;
    void setBalance(const QString &userID, qint64 credits);
    // A new session token the service accepts.
    QString startSession(const QString &userID);
    bool isSessionValid(const QString &token) const;

    // ---- client policy, configuration, pack sync ----
    void setPolicyStatus(const QString &status); // "supported", "update_available", "update_required"
    void setSyncPacks(const QJsonArray &packs);

    // ---- device-code sign-in ----
    void setDeviceCodePlan(DeviceCodePlan plan);
    // The user code of the most recent grant.
    QString lastUserCode() const;

    // ---- managed credentials ----
    void setCredentialTimes(const QDateTime &refreshAfter, const QDateTime &expiresAt);
    void setCredentialBaseURL(const QString &baseURL);
    void setRefreshTokenExpiry(const QDateTime &expiresAt);
    // Issue answers to a refresh-token bearer carry a renewed refresh token.
    void setRenewRefreshTokenOnIssue(bool renew);
    // A refresh token the service accepts, as if rotated earlier.
    QString grantRefreshToken(const QString &userID, const QString &deviceID);
    void revokeRefreshToken(const QString &token);
    QList<IssuedCredential> issuedCredentials() const;
    // The refresh tokens handed out, in order.
    QStringList grantedRefreshTokens() const;

    // ---- language packs ----
    void addPack(PackListing listing);
    bool hasUnlocked(const QString &userID, const QString &packId) const;

    // The next request to `method` `target` gets `answer` instead of the
    // service's; later ones are served again.
    void failNext(const QByteArray &method, const QByteArray &target, ScriptedAnswer answer);

    // Requests that reached `method` `target` so far.
    int requestCount(const QByteArray &method, const QByteArray &target) const;

private:
    struct DeviceFlow {
        DeviceCodePlan plan;
        QString userCode;
        int polls = 0;
        bool consumed = false;
    };
    struct RefreshGrant {
        QString userID;
        QString deviceID;
        QDateTime expiresAt;
    };
    struct Bearer {
        QString kind; // "session" or "refresh"
        QString userID;
    };

    std::optional<ScriptedAnswer> handle(const ReceivedRequest &request);
    std::optional<Bearer> bearerOf(const ReceivedRequest &request) const;
    QString newToken(const QString &prefix);
    QJsonObject catalogRow(const PackListing &listing, const std::optional<QString> &userID) const;
    bool isUnlocked(const PackListing &listing, const std::optional<QString> &userID) const;

    ScriptedAnswer deviceCode();
    ScriptedAnswer deviceToken(const ReceivedRequest &request);
    ScriptedAnswer currentSession(const Bearer &bearer) const;
    ScriptedAnswer wallet(const Bearer &bearer) const;
    ScriptedAnswer issueCredential(const Bearer &bearer, const ReceivedRequest &request);
    ScriptedAnswer issueRefreshToken(const Bearer &bearer, const ReceivedRequest &request);
    ScriptedAnswer catalog(const std::optional<Bearer> &bearer) const;
    ScriptedAnswer purchase(const Bearer &bearer, const QString &packId);
    ScriptedAnswer download(const std::optional<Bearer> &bearer, const QString &packId) const;

    LoopbackHttpServer m_server;
    mutable std::mutex m_mutex;
    QList<Account> m_accounts;
    QMap<QString, QString> m_sessions; // token -> user
    QMap<QString, RefreshGrant> m_refreshTokens;
    QStringList m_grantedRefreshTokens;
    QMap<QString, DeviceFlow> m_deviceFlows; // device code -> flow
    DeviceCodePlan m_plan;
    QString m_lastUserCode;
    QString m_policyStatus = QStringLiteral("supported");
    QJsonArray m_syncPacks;
    QDateTime m_refreshAfter;
    QDateTime m_expiresAt;
    QDateTime m_refreshTokenExpiresAt;
    QString m_credentialBaseURL = QStringLiteral("https://gateway.loopback.test/v1");
    bool m_renewRefreshTokenOnIssue = false;
    QList<IssuedCredential> m_issued;
    QList<PackListing> m_packs;
    QMap<QString, QSet<QString>> m_unlocked; // user -> bought packs
    QMap<QString, qint64> m_ledgerRevisions;
    QMap<QByteArray, QList<ScriptedAnswer>> m_oneShots; // "METHOD target" -> next answers
    int m_counter = 0;
};

} // namespace quill::test
