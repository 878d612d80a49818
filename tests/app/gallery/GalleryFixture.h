#pragma once

#include "app/shell/model/MacCopy.h"
#include "platform/appearance/Appearance.h"
#include "shared/resources/config/ConvertConfigStore.h"
#include "shared/settings/SettingsContext.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

namespace quill::gallery {

// What every scenario builds from: fresh stores over fakes (the settings
// application's own suite, the shared suite, the keychain, a clock standing
// still), the interface language and the appearance of this render. A new
// fixture is made for every render, so no scenario sees another's writes.
class GalleryFixture {
public:
    GalleryFixture(bool chinese, Appearance appearance);

    bool chinese() const { return m_chinese; }
    Appearance appearance() const { return m_appearance; }
    // The text picker of the render's language.
    const MacCopy &copy() const { return m_copy; }
    QString text(const BilingualText &text) const { return m_copy.text(text); }

    test::FakePreferenceSuites &suites() { return m_suites; }
    test::FakeKeychainStore &keychain() { return m_keychain; }
    test::ManualClock &clock() { return m_clock; }
    SettingsContext settings();

private:
    bool m_chinese;
    Appearance m_appearance;
    MacCopy m_copy;
    test::FakePreferenceSuites m_suites;
    test::FakeKeychainStore m_keychain;
    test::ManualClock m_clock;
    ConvertConfigCache m_configCache;
};

} // namespace quill::gallery
