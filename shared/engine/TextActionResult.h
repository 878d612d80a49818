#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>

namespace quill {

// How a text action's result came about.
enum class TextActionRoute : std::uint8_t {
    noRequest = 0,   // blank input returned as it was, or an exact local replacement
    modelAnswer = 1, // one model answer that passed the checks
    repaired = 3,    // a repair path produced it (protected fragments, polish repair)
};

// The result of convert, polish and explain: the text to write back (or to
// show, for explain) and what it cost.
struct TextActionResult {
    QString text;
    TextActionRoute route = TextActionRoute::noRequest;
    // Summed over the requests behind the result; absent when none reported
    // any, 0 when no request was made.
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    qint64 modelRequestCount = 0;

    bool operator==(const TextActionResult &) const = default;

    // The input handed back without asking the model.
    static TextActionResult withoutRequest(QString text)
    {
        return {std::move(text), TextActionRoute::noRequest, 0, 0, 0};
    }
};

// A sum of reported token counts: absent only while both terms are absent;
// otherwise an absent term counts as 0.
inline std::optional<qint64> addTokenCounts(std::optional<qint64> a, std::optional<qint64> b)
{
    if (!a && !b)
        return std::nullopt;
    return a.value_or(0) + b.value_or(0);
}

} // namespace quill
