#pragma once

#include "platform/keyboard/KeyboardOptionStore.h"

#include <QList>

#include <functional>
#include <optional>

namespace quill::test {

// The desktop's option list in memory, read and checked as the GNOME store
// does. Every write is recorded; reads and writes can be made to fail, and
// the desktop's settings can be told how to answer the writes a flush waits
// for: save them (the default), drop them (the list reads as it was saved
// before), or not answer yet. A flush says what they answered to the last
// write, whatever the list holds by then.
class FakeKeyboardOptionStore final : public KeyboardOptionStore {
public:
    explicit FakeKeyboardOptionStore(QStringList options = {}) : m_options(options), m_saved(std::move(options)) {}

    std::expected<QStringList, KeyboardOptionError> options() override
    {
        ++m_reads;
        if (m_readError)
            return std::unexpected(*m_readError);
        return checkedKeyboardOptions(m_options);
    }

    std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) override
    {
        m_writes.append(options);
        if (m_writeError)
            return std::unexpected(*m_writeError);
        m_options = options;
        m_lastWritten = options;
        m_unanswered = true;
        return {};
    }

    OptionListSave flush(std::chrono::milliseconds wait) override
    {
        m_flushWaits.append(wait);
        if (!m_lastWritten)
            return OptionListSave::saved;
        if (m_unanswered) {
            if (m_answer == OptionListSave::unanswered)
                return OptionListSave::unanswered;
            m_unanswered = false;
            m_lastAnswer = m_answer;
            if (m_answer == OptionListSave::saved)
                m_saved = m_options;
            else
                m_options = m_saved;
        }
        return m_lastAnswer;
    }

    void setChangeHandler(std::function<void()> changed) override { m_changed = std::move(changed); }

    // --- scripting and inspection ---

    // What the desktop holds now (also set behind the programs' backs, and
    // saved at once then: another writer, whom the change handler hears of).
    const QStringList &stored() const { return m_options; }
    void setStored(QStringList options)
    {
        m_options = options;
        m_saved = std::move(options);
        if (m_changed)
            m_changed();
    }
    // How the next flushes answer the writes before them.
    void setFlushAnswer(OptionListSave answer) { m_answer = answer; }
    // The wait of every flush so far.
    const QList<std::chrono::milliseconds> &flushWaits() const { return m_flushWaits; }
    void setReadError(std::optional<KeyboardOptionError> error) { m_readError = error; }
    void setWriteError(std::optional<KeyboardOptionError> error) { m_writeError = error; }
    // Every list passed to setOptions, failed ones included.
    const QList<QStringList> &writes() const { return m_writes; }
    int reads() const { return m_reads; }
    void clearCalls()
    {
        m_writes.clear();
        m_flushWaits.clear();
        m_reads = 0;
    }

private:
    QStringList m_options;
    // What the desktop's settings saved, the last list written, and whether
    // they have answered it.
    QStringList m_saved;
    std::optional<QStringList> m_lastWritten;
    bool m_unanswered = false;
    OptionListSave m_answer = OptionListSave::saved;
    OptionListSave m_lastAnswer = OptionListSave::saved;
    std::function<void()> m_changed;
    QList<std::chrono::milliseconds> m_flushWaits;
    std::optional<KeyboardOptionError> m_readError;
    std::optional<KeyboardOptionError> m_writeError;
    QList<QStringList> m_writes;
    int m_reads = 0;
};

} // namespace quill::test
