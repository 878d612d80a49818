// The regular-expression wrapper on any pattern and subject: the first input
// byte holds the options, then the pattern, a zero byte and the subject. The
// operations must agree with one another; running out of the limits is
// allowed (it is what bounds the work), any other disagreement is a fault.
#include "fuzz/support/FuzzInput.h"
#include "platform/text/Regex.h"

#include <cstdint>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("regex"), QString::fromLatin1(property));
}

bool inside(const RegexRange &range, qsizetype size)
{
    return !range.isValid() || (range.length >= 0 && range.start + range.length <= size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int options = data[0] & 1 ? Regex::caseInsensitive : Regex::none;
    const auto [pattern, subject] = fuzz::twoTexts(data + 1, size - 1);
    const Regex regex(pattern, options);

    const auto all = regex.allMatches(subject);
    const auto first = regex.firstMatch(subject);
    const auto found = regex.contains(subject);
    const auto copied = regex.replaceAll(subject, QStringLiteral("$0"));
    if (!regex.isValid()) {
        check(all && all->isEmpty() && first && !*first && found && !*found && copied == subject,
              "a pattern that does not compile matches nothing");
        return 0;
    }
    if (all) {
        qsizetype end = 0;
        for (const RegexMatch &match : *all) {
            check(match.range.isValid() && inside(match.range, subject.size()), "a match lies inside the subject");
            check(match.range.start >= end, "matches come in order without overlapping");
            for (const RegexRange &group : match.groups)
                check(inside(group, subject.size()), "a group lies inside the subject");
            end = match.range.start + match.range.length;
        }
    }
    if (all && first)
        check(all->isEmpty() ? !*first : *first == all->first(), "the first match is the first of all matches");
    if (first && found)
        check(first->has_value() == *found, "contains agrees with the first match");
    if (copied)
        check(*copied == subject, "replacing every match by itself changes nothing");
    if (first && *first) {
        const RegexRange range = (**first).range;
        const auto again = regex.firstMatch(subject, range.start, range.start + range.length);
        check(!again || (*again && (**again).range.start == range.start),
              "a window around the first match finds a match where it starts");
    }
    return 0;
}
