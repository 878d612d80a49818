#pragma once

#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/SessionKeymap.h"

#include <functional>

namespace quill::test {

// The session's keymap as a test sets it up: who applies GNOME's option
// list, and whether the Caps key is silenced now. `followOptions` makes the
// keymap follow a store's list at once, as GNOME Shell does (a moment later
// in a real session: the test turns it off and applies by hand).
class FakeSessionKeymap final : public SessionKeymap {
public:
    explicit FakeSessionKeymap(OptionListApplier applier = OptionListApplier::gnomeShell) : m_applier(applier) {}

    OptionListApplier optionListApplier() const override { return m_applier; }
    bool capsKeySilenced() override
    {
        ++m_reads;
        if (m_followed) {
            const std::expected<QStringList, KeyboardOptionError> options = m_followed->options();
            return options && capsKeySilencedBy(*options);
        }
        return m_silenced;
    }

    void setApplier(OptionListApplier applier) { m_applier = applier; }
    // The keymap as it is now, while no option list is followed.
    void setSilenced(bool silenced) { m_silenced = silenced; }
    // Follows `options` (null: stops, keeping `setSilenced`'s answer).
    void follow(KeyboardOptionStore *options) { m_followed = options; }
    int reads() const { return m_reads; }

private:
    OptionListApplier m_applier;
    KeyboardOptionStore *m_followed = nullptr;
    bool m_silenced = false;
    int m_reads = 0;
};

} // namespace quill::test
