#pragma once

#include "platform/keyboard/CapsLockOptions.h"
#include "platform/keyboard/SessionKeymap.h"

#include <functional>
#include <utility>

namespace quill::test {

// The session's keymap as a test sets it up: who applies GNOME's option
// list, and whether the Caps key is silenced now. `follow` makes the keymap
// follow a store's list at once, as GNOME Shell does (a moment later in a
// real session: the test turns it off and applies by hand, and the keymap
// tells its observer as a real one does).
class FakeSessionKeymap final : public SessionKeymap {
public:
    explicit FakeSessionKeymap(OptionListApplier applier = OptionListApplier::gnomeShell) : m_applier(applier) {}

    OptionListApplier optionListApplier() const override { return m_applier; }
    std::optional<bool> capsKeySilenced() override
    {
        ++m_reads;
        if (m_followed) {
            const std::expected<QStringList, KeyboardOptionError> options = m_followed->options();
            return options && capsKeySilencedBy(*options);
        }
        return m_silenced;
    }
    void setChangeHandler(std::function<void()> changed) override { m_changed = std::move(changed); }

    void setApplier(OptionListApplier applier) { m_applier = applier; }
    // The keymap as it is now (nullopt: not known yet), while no option list
    // is followed; the observer hears of a change.
    void setSilenced(std::optional<bool> silenced)
    {
        if (std::exchange(m_silenced, silenced) != silenced && m_changed)
            m_changed();
    }
    // Follows `options` (null: stops, keeping `setSilenced`'s answer).
    void follow(KeyboardOptionStore *options) { m_followed = options; }
    int reads() const { return m_reads; }

private:
    OptionListApplier m_applier;
    KeyboardOptionStore *m_followed = nullptr;
    std::optional<bool> m_silenced = false;
    std::function<void()> m_changed;
    int m_reads = 0;
};

} // namespace quill::test
