#pragma once

#include "app/shell/settingsview/QuillvaneSettingsView.h"
#include "platform/http/CurlHttpTransport.h"
#include "shared/settings/SyncedCredentialKeychain.h"
#include "tests/support/account/LoopbackControlPlane.h"
#include "tests/support/app/SettingsAppFakes.h"
#include "tests/support/clock/SpinUntil.h"
#include "tests/support/http/RunTask.h"

#include <gtest/gtest.h>

#include <memory>

namespace quill::test {

// The window's root over fakes and the loopback control plane (one account,
// no session stored), made on first use so that a test can seed the suites
// and the keychain first.
class SettingsRootFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        controlPlane.addAccount({QStringLiteral("user-1"), QStringLiteral("ada@example.test"), 500});
    }

    // A bootstrap still talking to the loopback server ends first.
    void TearDown() override
    {
        if (m_root)
            settle(*m_root);
    }
    static void settle(QuillvaneSettingsView &root)
    {
        spinUntil([&root] { return !root.accountStore().isBusy(); });
    }

    QuillvaneSettingsView &root()
    {
        if (!m_root)
            m_root = std::make_unique<QuillvaneSettingsView>(fakes.services());
        return *m_root;
    }
    void dropRoot() { m_root.reset(); }

    // The window's first show, then its bootstrap to the end.
    void appearAndBootstrap()
    {
        root().appear();
        ASSERT_TRUE(spinUntil([this] { return root().accountStore().hasCompletedBootstrap(); }));
    }

    // Whole saves of the settings: each writes the service mode first.
    int saves()
    {
        int count = 0;
        for (const FakePreferenceCall &call : fakes.suites.sharedSuite()->calls())
            count += call.kind == FakePreferenceCall::Kind::setValue && call.key == AISettingsKeys::kServiceModeKey;
        return count;
    }
    AISettings stored() { return AISettings::load(fakes.settings()); }
    // What the synchronised keychain holds for a provider.
    std::optional<SyncedBYOKCredential> synced(BYOKProvider provider)
    {
        return SyncedCredentialKeychain::read(fakes.keychain, SyncedCredentialKeychain::accountFor(rawValue(provider)));
    }
    // Writes to the synchronised keychain so far.
    int syncedWrites() const
    {
        int count = 0;
        for (const FakeKeychainStore::Call &call : fakes.keychain.calls()) {
            const bool write = call.operation == FakeKeychainStore::Operation::add
                || call.operation == FakeKeychainStore::Operation::update;
            count += write && call.query.service == SyncedCredentialKeychain::kService;
        }
        return count;
    }

    LoopbackControlPlane controlPlane{LoopbackHttpServer::Scheme::http};
    CurlHttpTransport transport;
    SettingsAppFakes fakes{transport, controlPlane.baseUrl()};

private:
    std::unique_ptr<QuillvaneSettingsView> m_root;
};

} // namespace quill::test
