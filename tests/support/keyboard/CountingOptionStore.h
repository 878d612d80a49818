/*
 * Wraps a store to count the writes its user makes, while the answers come back unchanged. The
 * wrapped store is held by reference and must outlive this object.
 */
#pragma once

#include "platform/keyboard/KeyboardOptionStore.h"

namespace quill::test {

// Another store with the writes that reach it counted; every call passes on.
class CountingOptionStore final : public KeyboardOptionStore {
public:
    explicit CountingOptionStore(KeyboardOptionStore &store) : m_store(store) {}

    std::expected<QStringList, KeyboardOptionError> options() override { return m_store.options(); }
    std::expected<void, KeyboardOptionError> setOptions(const QStringList &options) override
    {
        // Counted before the store answers, so a write that fails counts as well.
        ++writes;
        return m_store.setOptions(options);
    }
    OptionListSave flush(std::chrono::milliseconds wait) override { return m_store.flush(wait); }
    void setChangeHandler(std::function<void()> changed) override { m_store.setChangeHandler(std::move(changed)); }

    int writes = 0;

private:
    KeyboardOptionStore &m_store;
};

} // namespace quill::test
