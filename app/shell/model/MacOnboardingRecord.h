#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QString>

// What the settings application keeps of its setup guide in its own suite
// (named after its bundle identifier, ProgramIdentity::settingsApp): the
// guide opens with the window while the stored version is below
// kDoneVersion, and "did complete" tells that it ended with Finish Setup
// rather than Set Up Later. The installer's command reads it too.
namespace quill::MacOnboardingRecord {

inline const QString kSuiteName = QStringLiteral("com.halvoric.quillvane.mac");
inline const QString kVersionKey = QStringLiteral("mac_onboarding_version");
inline const QString kDidCompleteKey = QStringLiteral("mac_did_complete_onboarding");
inline constexpr qint64 kDoneVersion = 2;

enum class Guide { opens, completed, deferred };
// What the next start of the application does with the guide; without a
// suite (the application never ran) it opens.
Guide guideOf(const PreferenceSuite *suite);

} // namespace quill::MacOnboardingRecord
