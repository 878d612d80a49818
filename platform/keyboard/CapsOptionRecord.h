#pragma once

#include "platform/prefs/PreferenceSuite.h"

#include <QStringList>

#include <optional>

namespace quill {

// The input method's own preference suite (named after its bundle
// identifier), which the application opens by this name too.
inline const QString kInputMethodSuiteName = QStringLiteral("com.halvoric.inputmethod.Quillvane");

// What the input method must give back when it takes its Caps Lock trigger
// out of the desktop's options: the user's Caps options it displaced. The
// record exists from just before the trigger goes in until it is out again,
// so a run that ended without restoring (a crash, a kill) leaves it behind
// for the next start of the input method, or for the application's
// uninstall, to finish the job.
class CapsOptionRecord {
public:
    static inline const QString kDisplacedOptionsKey = QStringLiteral("caps_lock_displaced_xkb_options_v1");

    explicit CapsOptionRecord(PreferenceSuites &suites) : m_suites(suites) {}

    // The displaced options (possibly none) while the trigger may be in
    // place; nullopt when nothing is recorded. Only Caps options are kept.
    std::optional<QStringList> load() const;
    bool save(const QStringList &displaced);
    bool clear();

private:
    PreferenceSuites &m_suites;
};

} // namespace quill
