#pragma once

#include "platform/appearance/Appearance.h"

namespace quill::test {

// An appearance the test sets; a change is announced like the desktop's.
class FakeAppearanceSource final : public AppearanceSource {
public:
    explicit FakeAppearanceSource(Appearance appearance = Appearance::light) : m_appearance(appearance) {}

    Appearance appearance() const override { return m_appearance; }

    void set(Appearance appearance)
    {
        if (appearance == m_appearance)
            return;
        m_appearance = appearance;
        Q_EMIT appearanceChanged(appearance);
    }

private:
    Appearance m_appearance;
};

} // namespace quill::test
