#pragma once

#include "shared/settings/AISettings.h"
#include "shared/settings/SettingsContext.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace quill {

// Readable failure output for settings values (keys are test data).
inline void PrintTo(const AISettings &s, std::ostream *os)
{
    QStringList languages;
    for (InputLanguage language : s.enabledLanguages)
        languages.append(rawValue(language));
    QStringList profiles;
    for (auto it = s.byokProfiles.cbegin(); it != s.byokProfiles.cend(); ++it)
        profiles.append(it.key() + u'=' + it->baseURL + u'|' + it->model);
    QStringList keys;
    for (auto it = s.byokAPIKeys.cbegin(); it != s.byokAPIKeys.cend(); ++it)
        keys.append(it.key() + u'=' + it.value());
    *os << QStringList{rawValue(s.serviceMode), s.baseURL, s.model, s.apiKey, s.cardModel, rawValue(s.primaryLanguage),
                       languages.join(u','), rawValue(s.japaneseOutputStyle),
                       QString::number(s.capsLockConversionEnabled) + QString::number(s.optionReturnConversionEnabled)
                           + QString::number(s.capsLockActionMenuEnabled),
                       s.byokProviderID, profiles.join(u','), keys.join(u',')}
               .join(u" / ")
               .toStdString();
}

} // namespace quill

namespace quill::test {

// Fresh fakes for every test: empty suites and keychain, a manual clock, a
// configuration cache of our own (so no test sees another's document) and
// English as the system language.
class SettingsFixture : public ::testing::Test {
protected:
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ManualClock clock;
    QStringList preferredLanguages = {QStringLiteral("en-US")};
    std::unique_ptr<ConvertConfigCache> configCache =
        std::make_unique<ConvertConfigCache>(ConvertConfigStore::defaultCopyText());
    std::optional<SettingsContext> m_context;

    const SettingsContext &context()
    {
        if (!m_context)
            m_context.emplace(SettingsContext{suites, keychain, clock, *configCache, ServiceOrigins{},
                                              [this] { return preferredLanguages; }});
        return *m_context;
    }

    std::shared_ptr<FakePreferenceSuite> shared() { return suites.sharedSuite(); }

    // Makes the document the default copy with `edit` applied to its JSON.
    void useConfig(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject document = QJsonDocument::fromJson(ConvertConfigStore::defaultCopyText()).object();
        edit(document);
        m_context.reset();
        configCache = std::make_unique<ConvertConfigCache>(QJsonDocument(document).toJson(QJsonDocument::Compact));
    }
};

} // namespace quill::test
