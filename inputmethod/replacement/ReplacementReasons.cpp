/*
 * Maps a reason word to its enum value by trying the enum's own raw values first, then a small
 * alias table, and falling back to one fixed reason, so a caller gets a usable reason for any
 * input.
 */
#include "ReplacementReasons.h"

#include <array>
#include <utility>

namespace quill {

namespace {

// Several words may share one reason: "readbackPassed" and "delayedReadbackPassed" both give
// documentRelative. The array size is written out, so adding a pair without raising it does not
// compile.
constexpr std::array<std::pair<std::u16string_view, HostConvertReason>, 13> kAliases{{
    {u"unchangedOutput", HostConvertReason::unchangedOutput},
    {u"outputAltered", HostConvertReason::outputAltered},
    {u"readbackPassed", HostConvertReason::documentRelative},
    {u"delayedReadbackPassed", HostConvertReason::documentRelative},
    {u"hostDoesNotExposeReadback", HostConvertReason::typedBufferDefault},
    {u"clientRequiresSelection", HostConvertReason::clientRequiresEvidence},
    {u"typedBufferChanged", HostConvertReason::typedBufferChanged},
    {u"sourceChanged", HostConvertReason::sourceChanged},
    {u"browserHostNonDestructive", HostConvertReason::browserHostNonDestructive},
    {u"typedBufferDefault", HostConvertReason::typedBufferDefault},
    {u"documentRelative", HostConvertReason::documentRelative},
    {u"userOverrideRange", HostConvertReason::userOverride},
    {u"userOverrideCaretDelete", HostConvertReason::userOverride},
}};

} // namespace

HostConvertReason hostConvertReason(const QString &word)
{
    if (const std::optional<HostConvertReason> reason = fromRawValue<HostConvertReason>(word))
        return *reason;
    for (const auto &[alias, reason] : kAliases) {
        // The comparison is exact and case-sensitive, so "SourceChanged" does not match
        // "sourceChanged".
        if (QStringView(word) == QStringView(alias.data(), qsizetype(alias.size())))
            return reason;
    }
    return HostConvertReason::clientRequiresEvidence;
}

} // namespace quill
