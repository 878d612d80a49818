#pragma once

#include "platform/http/CurlHttpTransport.h"
#include "shared/account/client/QuillvaneControlPlaneClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/LoopbackHttpServer.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace quill {

// Readable failure output for the client's results.
inline void PrintTo(const ControlPlaneFailure &failure, std::ostream *os)
{
    struct Print {
        std::ostream *os;
        void operator()(const QuillvaneControlPlaneError &e) const
        {
            *os << "control-plane error " << static_cast<int>(e.kind) << " status=" << e.status
                << " code=" << e.code.toStdString() << " message=" << e.message.value_or(QStringLiteral("<none>")).toStdString();
        }
        void operator()(const HttpError &e) const
        {
            *os << "transport error " << rawValue(e.kind).toStdString() << ": " << e.detail.toStdString();
        }
        void operator()(const json::DecodeError &e) const { *os << "decode error " << e.message().toStdString(); }
        void operator()(const JsonEncodeError &e) const { *os << "encode error " << e.path.toStdString(); }
    };
    std::visit(Print{os}, failure);
}

} // namespace quill

namespace quill::test {

// A client talking over real HTTP to a loopback server, with the build number
// of a scripted information file, and the settings fakes the endpoints that
// read settings need.
class ControlPlaneFixture : public ::testing::Test {
public:
    void SetUp() override { ensureCoreApplication(); }

    QuillvaneControlPlaneClient client(const LoopbackHttpServer &target, HttpTransport &session)
    {
        QuillvaneControlPlaneClient client(session, target.baseUrl(), [this] { return bundleInfo(); });
        client.requestTimeout = std::chrono::milliseconds(5000);
        return client;
    }
    QuillvaneControlPlaneClient client() { return client(server, transport); }

    BundleInfo bundleInfo() const
    {
        QJsonObject values{{QStringLiteral("CFBundleName"), QStringLiteral("QuillvaneMac")}};
        if (buildVersion)
            values.insert(QStringLiteral("CFBundleVersion"), *buildVersion);
        return BundleInfo(values);
    }

    ConvertConfigStore configStore() { return ConvertConfigStore(suites, clock, configCache); }
    // Asked at every pick, like the interface language.
    TextPicker texts()
    {
        return TextPicker([this] { return chineseInterface; });
    }

    template<class T>
    T run(QCoro::Task<T> task)
    {
        return runTask(std::move(task));
    }

    // The one request the server received (fails the test when there were more or fewer).
    ReceivedRequest onlyRequest() const
    {
        const QList<ReceivedRequest> received = server.received();
        EXPECT_EQ(received.size(), 1);
        return received.isEmpty() ? ReceivedRequest{} : received.first();
    }

    LoopbackHttpServer server;
    CurlHttpTransport transport;
    std::optional<QJsonValue> buildVersion = QJsonValue(QStringLiteral("42"));
    FakePreferenceSuites suites;
    ManualClock clock;
    bool chineseInterface = false;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
};

} // namespace quill::test
