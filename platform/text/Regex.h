#pragma once

#include <QList>
#include <QString>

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
};

// An ICU regular expression over QString (ICU syntax: look-behind, \p{Han},
// \A, Unicode \d and \b). A pattern that fails to compile gives an invalid
// Regex: callers skip the check that needed it.
class Regex {
public:
    enum Option { none = 0, caseInsensitive = 1 };

    explicit Regex(const QString &pattern, int options = none);
    ~Regex();
    Regex(Regex &&) noexcept;
    Regex &operator=(Regex &&) noexcept;

    bool isValid() const;
    const QString &pattern() const { return m_pattern; }

    bool contains(const QString &subject) const;
    std::optional<RegexMatch> firstMatch(const QString &subject, qsizetype from = 0) const;
    QList<RegexMatch> allMatches(const QString &subject) const;
    // Replaces every match; `$1` style references name groups (ICU rules).
    QString replaceAll(const QString &subject, const QString &replacement) const;

private:
    struct Impl;
    QString m_pattern;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill
