#include "Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>

namespace quill {

namespace {

// ICU counts match work in units of roughly ten thousand backtrack steps. The
// project's linear patterns use well under one unit per 512 code units of
// subject; the budget leaves room above that and still stops a runaway match
// on 64 KB within a few tens of milliseconds.
constexpr int32_t kBaseTimeUnits = 16;
constexpr qsizetype kCodeUnitsPerTimeUnit = 256;
// The backtrack stack grows with the subject too, up to ICU's own default.
constexpr qsizetype kBaseStackBytes = qsizetype(1) << 20;
constexpr qsizetype kStackBytesPerCodeUnit = 64;
constexpr qsizetype kMaxStackBytes = qsizetype(8) << 20;

bool fitsIcu(const QString &text)
{
    return text.size() <= std::numeric_limits<int32_t>::max();
}

// ICU reads the QString's UTF-16 in place; the alias must outlive the matcher.
icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

RegexError errorOf(UErrorCode status)
{
    switch (status) {
    case U_REGEX_TIME_OUT:
        return RegexError::timedOut;
    case U_REGEX_STACK_OVERFLOW:
        return RegexError::stackOverflow;
    default:
        return RegexError::failed;
    }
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
    // Its limits are sized by the subject it reads.
    RegexResult<std::unique_ptr<icu::RegexMatcher>> matcher(const icu::UnicodeString &input) const
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
        const qsizetype length = input.length();
        const auto timeUnits = kBaseTimeUnits + static_cast<int32_t>(length / kCodeUnitsPerTimeUnit);
        const auto stackBytes = std::min(kMaxStackBytes, kBaseStackBytes + kStackBytesPerCodeUnit * length);
        if (m) {
            m->setTimeLimit(timeUnits, status);
            m->setStackLimit(static_cast<int32_t>(stackBytes), status);
        }
        if (U_FAILURE(status) || !m)
            return std::unexpected(RegexError::failed);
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

RegexResult<bool> Regex::contains(const QString &subject) const
{
    const auto match = firstMatch(subject);
    if (!match)
        return std::unexpected(match.error());
    return match->has_value();
}

RegexResult<std::optional<RegexMatch>> Regex::firstMatch(const QString &subject, qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    to = to < 0 ? subject.size() : std::min(to, subject.size());
    if (!m_impl || from > to)
        return std::nullopt;
    if (!fitsIcu(subject))
        return std::unexpected(RegexError::failed);
    const icu::UnicodeString input = alias(subject);
    auto matcher = m_impl->matcher(input);
    if (!matcher)
        return std::unexpected(matcher.error());
    UErrorCode status = U_ZERO_ERROR;
    (*matcher)->region(from, to, status);
    (*matcher)->useTransparentBounds(true);
    (*matcher)->useAnchoringBounds(false);
    const bool found = U_SUCCESS(status) && (*matcher)->find(status);
    if (U_FAILURE(status))
        return std::unexpected(errorOf(status));
    if (!found)
        return std::nullopt;
    return matchOf(**matcher);
}

RegexResult<QList<RegexMatch>> Regex::allMatches(const QString &subject) const
{
    QList<RegexMatch> matches;
    if (!m_impl)
        return matches;
    if (!fitsIcu(subject))
        return std::unexpected(RegexError::failed);
    const icu::UnicodeString input = alias(subject);
    auto matcher = m_impl->matcher(input);
    if (!matcher)
        return std::unexpected(matcher.error());
    UErrorCode status = U_ZERO_ERROR;
    // find(status) keeps counting work from one match to the next, so the
    // budget bounds the whole list.
    while ((*matcher)->find(status))
        matches.append(matchOf(**matcher));
    if (U_FAILURE(status))
        return std::unexpected(errorOf(status));
    return matches;
}

RegexResult<QString> Regex::replaceAll(const QString &subject, const QString &replacement) const
{
    if (!m_impl)
        return subject;
    if (!fitsIcu(subject) || !fitsIcu(replacement))
        return std::unexpected(RegexError::failed);
    const icu::UnicodeString input = alias(subject);
    auto matcher = m_impl->matcher(input);
    if (!matcher)
        return std::unexpected(matcher.error());
    // ICU's own replaceAll stops quietly at a time-out and returns what it has
    // so far as if it were done; this loop reports the error instead.
    icu::UnicodeString result;
    const icu::UnicodeString replacementText = alias(replacement);
    UErrorCode status = U_ZERO_ERROR;
    while ((*matcher)->find(status)) {
        (*matcher)->appendReplacement(result, replacementText, status);
        if (U_FAILURE(status))
            break;
    }
    if (U_FAILURE(status))
        return std::unexpected(errorOf(status));
    (*matcher)->appendTail(result);
    return toQString(result);
}

} // namespace quill
