/*
 * Gives page model tests a settings context built on fake preferences, keychain and clock, so a
 * test can change any of them and see the model react. A test that needs another configuration
 * edits it first and takes its context afterwards.
 */
#pragma once

#include "app/shell/model/MacCopy.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/settings/SettingsContext.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace quill::test {

// Stores over fakes for the page models' rules, with the default
// configuration document unless a test edits it.
class SetupPageFixture {
public:
    SettingsContext context()
    {
        return SettingsContext(suites, keychain, clock, *configCache, ServiceOrigins{},
                               [] { return QStringList{QStringLiteral("en-US")}; });
    }
    // Edits a parsed copy of the default document and puts a new cache in place of the old one,
    // which is destroyed. Call it before context(), since a context made earlier was built from
    // the old cache.
    void useConfig(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject document = QJsonDocument::fromJson(ConvertConfigStore::defaultCopyText()).object();
        edit(document);
        configCache = std::make_unique<ConvertConfigCache>(QJsonDocument(document).toJson(QJsonDocument::Compact));
    }
    static MacCopy copy(bool chinese = false)
    {
        return MacCopy(chinese ? MacInterfaceLanguage::simplifiedChinese : MacInterfaceLanguage::english,
                       [] { return QStringList(); });
    }

    FakePreferenceSuites suites{QStringLiteral("com.halvoric.quillvane.mac")};
    FakeKeychainStore keychain;
    ManualClock clock;
    std::unique_ptr<ConvertConfigCache> configCache =
        std::make_unique<ConvertConfigCache>(ConvertConfigStore::defaultCopyText());
};

} // namespace quill::test
