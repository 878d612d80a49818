#include "Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <limits>

namespace quill {

namespace {

bool fitsIcu(const QString &text)
{
    return text.size() <= std::numeric_limits<int32_t>::max();
}

// ICU reads the QString's UTF-16 in place; the alias must outlive the matcher.
icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

RegexRange rangeOf(const icu::RegexMatcher &matcher, int32_t group)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher.start(group, status);
    const int32_t end = matcher.end(group, status);
    if (U_FAILURE(status) || start < 0)
        return {};
    return RegexRange{start, end - start};
}

RegexMatch matchOf(const icu::RegexMatcher &matcher)
{
    RegexMatch match;
    match.range = rangeOf(matcher, 0);
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(groups);
    for (int32_t g = 1; g <= groups; ++g)
        match.groups.append(rangeOf(matcher, g));
    return match;
}

} // namespace

QString RegexMatch::captured(const QString &subject, int group) const
{
    if (group < 0 || group > groups.size())
        return {};
    const RegexRange &r = group == 0 ? range : groups[group - 1];
    if (!r.isValid())
        return {};
    return subject.mid(r.start, r.length);
}

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;

    // One matcher per call: a matcher holds match state, the pattern does not.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString &input) const
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
        if (U_FAILURE(status))
            return nullptr;
        return m;
    }
};

Regex::Regex(const QString &pattern, int options) : m_pattern(pattern)
{
    if (!fitsIcu(pattern))
        return;
    uint32_t flags = 0;
    if (options & caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(alias(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return;
    m_impl = std::make_unique<Impl>();
    m_impl->pattern = std::move(compiled);
}

Regex::~Regex() = default;
Regex::Regex(Regex &&) noexcept = default;
Regex &Regex::operator=(Regex &&) noexcept = default;

bool Regex::isValid() const
{
    return m_impl != nullptr;
}

bool Regex::contains(const QString &subject) const
{
    return firstMatch(subject).has_value();
}

std::optional<RegexMatch> Regex::firstMatch(const QString &subject, qsizetype from) const
{
    if (!m_impl || !fitsIcu(subject) || from > subject.size())
        return std::nullopt;
    const icu::UnicodeString input = alias(subject);
    const auto matcher = m_impl->matcher(input);
    if (!matcher)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // A run-time failure (stack or time limit) counts as no match.
    if (!matcher->find(static_cast<int64_t>(std::max<qsizetype>(from, 0)), status) || U_FAILURE(status))
        return std::nullopt;
    return matchOf(*matcher);
}

QList<RegexMatch> Regex::allMatches(const QString &subject) const
{
    QList<RegexMatch> matches;
    if (!m_impl || !fitsIcu(subject))
        return matches;
    const icu::UnicodeString input = alias(subject);
    const auto matcher = m_impl->matcher(input);
    if (!matcher)
        return matches;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status))
        matches.append(matchOf(*matcher));
    return matches;
}

QString Regex::replaceAll(const QString &subject, const QString &replacement) const
{
    if (!m_impl || !fitsIcu(subject) || !fitsIcu(replacement))
        return subject;
    const icu::UnicodeString input = alias(subject);
    const auto matcher = m_impl->matcher(input);
    if (!matcher)
        return subject;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result = matcher->replaceAll(alias(replacement), status);
    if (U_FAILURE(status))
        return subject;
    return QString(reinterpret_cast<const QChar *>(result.getBuffer()), result.length());
}

} // namespace quill
