#pragma once

#include "platform/keyboard/KeyboardOptionStore.h"

#include <QList>

#include <optional>

namespace quill::test {

// The desktop's option list in memory, read and checked as the GNOME store
// does. Every write is recorded; reads and writes can be made to fail.
class FakeKeyboardOptionStore final : public KeyboardOptionStore {
public:
    explicit FakeKeyboardOptionStore(QStringList options = {}) : m_options(std::move(options)) {}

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
        return {};
    }

    // --- scripting and inspection ---

    // What the desktop holds now (also set behind the programs' backs).
    const QStringList &stored() const { return m_options; }
    void setStored(QStringList options) { m_options = std::move(options); }
    void setReadError(std::optional<KeyboardOptionError> error) { m_readError = error; }
    void setWriteError(std::optional<KeyboardOptionError> error) { m_writeError = error; }
    // Every list passed to setOptions, failed ones included.
    const QList<QStringList> &writes() const { return m_writes; }
    int reads() const { return m_reads; }
    void clearCalls()
    {
        m_writes.clear();
        m_reads = 0;
    }

private:
    QStringList m_options;
    std::optional<KeyboardOptionError> m_readError;
    std::optional<KeyboardOptionError> m_writeError;
    QList<QStringList> m_writes;
    int m_reads = 0;
};

} // namespace quill::test
