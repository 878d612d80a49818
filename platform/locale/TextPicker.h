#pragma once

#include <QString>

#include <functional>
#include <string_view>

namespace quill {

// A user-facing text in both interface languages. Each layer keeps its texts
// once, as named constants of one table (for example ControlPlaneTexts.h);
// placeholders are QString::arg's "%1", "%2".
struct BilingualText {
    std::u16string_view chinese; // Simplified Chinese
    std::u16string_view english;
};

// Chooses the Chinese or English form of a text. The choice is asked anew at
// every pick, so a text follows the interface language of the moment it is
// shown. Passed to whatever builds user-facing texts.
class TextPicker {
public:
    explicit TextPicker(std::function<bool()> prefersChinese) : m_prefersChinese(std::move(prefersChinese)) {}

    // A picker whose language never changes (tests, previews).
    static TextPicker fixed(bool chinese)
    {
        return TextPicker([chinese] { return chinese; });
    }

    bool prefersChinese() const { return m_prefersChinese(); }
    QString operator()(const BilingualText &text) const
    {
        const std::u16string_view chosen = prefersChinese() ? text.chinese : text.english;
        return QString::fromUtf16(chosen.data(), qsizetype(chosen.size()));
    }

private:
    std::function<bool()> m_prefersChinese;
};

} // namespace quill
