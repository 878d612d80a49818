#pragma once

#include "platform/enums/EnumTable.h"

#include <QList>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace quill {

struct RegexRange {
    qsizetype start = -1; // UTF-16 offset; -1 when a group did not take part
    qsizetype length = 0;
    bool isValid() const { return start >= 0; }
    bool operator==(const RegexRange &) const = default;
};

struct RegexMatch {
    RegexRange range;          // the whole match
    QList<RegexRange> groups;  // capture groups 1..n
    QString captured(const QString &subject, int group = 0) const;
    bool operator==(const RegexMatch &) const = default;
};

// Why a match gave no answer. Never "no match": a caller that guards safety
// treats any of these as a failed check.
enum class RegexError {
    timedOut,      // the match ran past its work budget
    stackOverflow, // the backtrack stack reached its limit
    failed,        // any other engine failure (memory, a subject too long, a bad replacement)
};
inline constexpr EnumTable<RegexError, 3> kRegexErrorCases{{
    {RegexError::timedOut, u"timedOut"},
    {RegexError::stackOverflow, u"stackOverflow"},
    {RegexError::failed, u"failed"},
}};
constexpr const auto &enumCases(RegexError) { return kRegexErrorCases; }

template<class T>
using RegexResult = std::expected<T, RegexError>;

// An ICU regular expression over QString (ICU syntax: look-behind, \p{Han},
// \A, Unicode \d and \b). A pattern that fails to compile gives an invalid
// Regex that matches nothing: callers skip the check that needed it.
//
// Every operation runs under a work budget and a backtrack-stack limit that
// grow with the subject's length, so a pattern that backtracks badly ends in
// milliseconds with an error instead of running for seconds. The budget of
// allMatches and replaceAll covers all of their matches together.
class Regex {
public:
    enum Option { none = 0, caseInsensitive = 1 };

    explicit Regex(const QString &pattern, int options = none);
    ~Regex();
    Regex(Regex &&) noexcept;
    Regex &operator=(Regex &&) noexcept;

    bool isValid() const;
    const QString &pattern() const { return m_pattern; }

    // Note: the result converts to true whenever there was no error; test
    // the value, not the result.
    [[nodiscard]] RegexResult<bool> contains(const QString &subject) const;
    // The first match that starts at or after `from` and ends by `to` (the
    // subject's end when negative). Look-around, \b and \G see the whole
    // subject; ^ and $ keep meaning its start and end.
    [[nodiscard]] RegexResult<std::optional<RegexMatch>> firstMatch(const QString &subject, qsizetype from = 0,
                                                                    qsizetype to = -1) const;
    [[nodiscard]] RegexResult<QList<RegexMatch>> allMatches(const QString &subject) const;
    // Replaces every match; `$1` style references name groups (ICU rules).
    [[nodiscard]] RegexResult<QString> replaceAll(const QString &subject, const QString &replacement) const;

private:
    struct Impl;
    QString m_pattern;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill
