#pragma once

#include "platform/http/CurlHttpTransport.h"
#include "shared/account/client/QuillvaneControlPlaneClient.h"
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneNativeSession.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/support/account/LoopbackControlPlane.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

namespace quill::test {

// The keychain items of the account layer, as the fake keychain addresses them.
namespace AccountItems {
inline KeychainQuery credential()
{
    return KeychainItems::managedInference.query();
}
inline KeychainQuery refreshToken()
{
    return KeychainItems::credentialRefresh.query();
}
inline KeychainQuery session()
{
    return KeychainItems::session.query();
}
inline KeychainQuery device()
{
    return KeychainItems::deviceIdentity.query();
}
inline KeychainQuery policy()
{
    return KeychainItems::clientPolicy.query();
}
} // namespace AccountItems

// A control-plane client talking to the loopback control plane over plain
// HTTP (tokens may go to a loopback host that way; the end-to-end test covers
// HTTPS), one account "user-1" with 500 credits, a fake keychain and virtual
// time starting 2026-03-01 08:00 UTC.
class AccountFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        controlPlane.addAccount({QStringLiteral("user-1"), QStringLiteral("ada@example.test"), 500});
    }

    QuillvaneControlPlaneClient client()
    {
        QuillvaneControlPlaneClient client(transport, controlPlane.baseUrl(), [] {
            return BundleInfo(QJsonObject{{QStringLiteral("CFBundleVersion"), QStringLiteral("42")}});
        });
        client.requestTimeout = std::chrono::milliseconds(10'000);
        return client;
    }

    QDateTime minutesFromNow(int minutes) const { return clock.now().addSecs(qint64(minutes) * 60); }

    // ---- keychain contents ----

    template<class T>
    std::optional<T> stored(const KeychainQuery &query) const
    {
        const std::optional<QByteArray> data = keychain.storedData(query);
        if (!data)
            return std::nullopt;
        const auto object = json::parseObject(*data);
        if (!object)
            return std::nullopt;
        auto value = T::fromJson(*object);
        return value ? std::optional<T>(*value) : std::nullopt;
    }
    std::optional<ManagedInferenceCredential> storedCredential() const
    {
        return stored<ManagedInferenceCredential>(AccountItems::credential());
    }
    std::optional<ManagedRefreshToken> storedRefreshToken() const
    {
        return stored<ManagedRefreshToken>(AccountItems::refreshToken());
    }
    std::optional<QuillvaneNativeSession> storedSession() const
    {
        return stored<QuillvaneNativeSession>(AccountItems::session());
    }
    std::optional<QString> storedDeviceID() const
    {
        const auto identity = stored<QuillvaneDeviceIdentity>(AccountItems::device());
        return identity ? std::optional<QString>(identity->id) : std::nullopt;
    }

    void storeSession(const QString &token, const QString &email = QStringLiteral("ada@example.test"))
    {
        keychain.seed(AccountItems::session(),
                      json::encode(QuillvaneNativeSession{token, email, QStringLiteral("user-1")}.toJson()));
    }
    void storeRefreshToken(const QString &token, const QDateTime &expiresAt)
    {
        keychain.seed(AccountItems::refreshToken(), json::encode(ManagedRefreshToken{token, expiresAt}.toJson()));
    }
    void storeCredential(const QString &apiKey, const QDateTime &refreshAfter, const QDateTime &expiresAt)
    {
        const ManagedInferenceCredential credential{QStringLiteral("https://gateway.loopback.test/v1"), apiKey,
                                                    QStringLiteral("quill-standard"), expiresAt, refreshAfter,
                                                    QStringLiteral("credential-0")};
        keychain.seed(AccountItems::credential(), json::encode(credential.toJson()));
    }
    void storeDeviceID(const QString &id)
    {
        keychain.seed(AccountItems::device(), json::encode(QuillvaneDeviceIdentity{id}.toJson()));
    }

    // The next request to the target, sent on a kept-alive connection, finds
    // no answer: the connection drops. Twice, because the transport retries
    // once on a fresh connection when a reused one dies before answering.
    void dropConnections(const QByteArray &method, const QByteArray &target)
    {
        controlPlane.failNext(method, target, ScriptedAnswer::closeWithoutAnswer());
        controlPlane.failNext(method, target, ScriptedAnswer::closeWithoutAnswer());
    }

    LoopbackControlPlane controlPlane{LoopbackHttpServer::Scheme::http};
    CurlHttpTransport transport;
    FakeKeychainStore keychain;
    ManualClock clock;
};

} // namespace quill::test
