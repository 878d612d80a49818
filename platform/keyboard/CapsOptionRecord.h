#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QStringList>

#include <optional>

namespace quill {

// The input method's own preference suite (named after its bundle
// identifier), which the application opens by this name too.
inline const QString kInputMethodSuiteName = QStringLiteral("com.halvoric.inputmethod.Quillvane");

// What the input method must give back when it takes its Caps Lock trigger
// out of the desktop's options: the user's option list as it was without the
// trigger (capsTriggerRemoved). The record exists from just before the
// trigger goes in until it is out again, so a run that ended without
// restoring (a crash, a kill) leaves it behind for the next start of the
// input method, or for the application's uninstall, to finish the job.
class CapsOptionRecord {
public:
    // The user's Caps options the trigger displaced. Older versions recorded
    // only these, and read only these; it marks that a record exists, so it
    // is written last and removed first.
    static inline const QString kDisplacedOptionsKey = QStringLiteral("caps_lock_displaced_xkb_options_v1");
    // The user's whole list without our trigger.
    static inline const QString kUserOptionsKey = QStringLiteral("caps_lock_user_xkb_options_v1");

    explicit CapsOptionRecord(PreferenceSuites &suites) : m_suites(suites) {}

    // The user's list while the trigger may be in place; nullopt when nothing
    // is recorded. A record an older version left (or one whose list does not
    // match its displaced options) gives its displaced options alone as the
    // user's list, which puts them back as that version would have.
    std::optional<QStringList> load() const;
    bool save(const QStringList &userOptions);
    bool clear();

private:
    PreferenceSuites &m_suites;
};

} // namespace quill
