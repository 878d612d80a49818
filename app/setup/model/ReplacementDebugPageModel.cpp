/*
 * Keeps copies of the stored profiles and history for the page and turns their values into display
 * texts. An action writes to the store first and then reads both lists back, so the page shows
 * what was stored and not what was asked. A refresh is a chain of single ticks, each posting the
 * next one while the page is shown. The free functions at the end hold no state and depend only on
 * their arguments.
 */
#include "ReplacementDebugPageModel.h"

#include "app/setup/model/ReplacementDebugTexts.h"
#include "platform/text/Text.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace quill {

namespace T = ReplacementDebugTexts;

ReplacementDebugPageModel::ReplacementDebugPageModel(ReplacementDebugStore store, Scheduler &scheduler,
                                                     QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_scheduler(scheduler)
{
    // Read directly and not through reload(), so construction emits no signal; ticks begin only
    // with appear().
    m_profiles = m_store.loadReplacementDebugProfiles();
    m_history = m_store.loadReplacementDebugHistory();
}

ReplacementDebugPageModel::~ReplacementDebugPageModel()
{
    m_tick.cancel();
}

bool ReplacementDebugPageModel::canAddBundle() const
{
    return !text::isBlank(m_newBundleIdentifier);
}

void ReplacementDebugPageModel::appear()
{
    m_shown = true;
    reload();
    // A second appear() without a disappear() between them would otherwise leave two chains of
    // ticks running.
    m_tick.cancel();
    scheduleTick();
}

void ReplacementDebugPageModel::disappear()
{
    m_shown = false;
    m_tick.cancel();
}

void ReplacementDebugPageModel::scheduleTick()
{
    // The guarded pointer turns null when the model is destroyed, so a tick that still runs
    // afterwards returns without touching it.
    QPointer<ReplacementDebugPageModel> self(this);
    m_tick = m_scheduler.postAfter(kRefreshInterval, [self] {
        if (!self || !self->m_shown)
            return;
        self->reload();
        // postAfter is posted anew after each run; once m_shown is false the early return above
        // ends the chain.
        self->scheduleTick();
    });
}

void ReplacementDebugPageModel::reload()
{
    m_diagnosticsEnabled = false;
    m_profiles = m_store.loadReplacementDebugProfiles();
    m_history = m_store.loadReplacementDebugHistory();
    Q_EMIT changed();
}

void ReplacementDebugPageModel::setDiagnosticsEnabled(bool enabled)
{
    // This value lasts only until reload() sets the member to false, which happens before
    // `changed` goes out.
    m_diagnosticsEnabled = enabled;
    m_store.disableReplacementDebugRecording();
    reload();
}

void ReplacementDebugPageModel::setNewBundleIdentifier(const QString &text)
{
    // An unchanged text emits nothing, so a listener that writes the field back on `changed` does
    // not loop.
    if (text == m_newBundleIdentifier)
        return;
    m_newBundleIdentifier = text;
    Q_EMIT changed();
}

void ReplacementDebugPageModel::addBundle()
{
    const QString identifier = text::trimmingWhitespaceAndNewlines(m_newBundleIdentifier);
    if (identifier.isEmpty())
        return;
    m_store.addReplacementDebugBundle(identifier);
    // Cleared before reload(), so the signal already finds the field empty. This happens also when
    // the store had the bundle and wrote nothing.
    m_newBundleIdentifier.clear();
    reload();
}

void ReplacementDebugPageModel::chooseOverride(const QString &bundleIdentifier, ReplacementDebugOverride policy)
{
    m_store.setReplacementDebugOverride(policy, bundleIdentifier);
    reload();
}

void ReplacementDebugPageModel::toggleExpansion(const QUuid &id)
{
    // remove() tells whether the id was in the set, so one call both tests and collapses. reload()
    // leaves the set alone, which keeps rows expanded across the refreshes.
    if (!m_expandedHistoryIDs.remove(id))
        m_expandedHistoryIDs.insert(id);
    Q_EMIT changed();
}

void ReplacementDebugPageModel::clear()
{
    m_store.clearReplacementDebugData();
    reload();
}

QString statusText(ReplacementDebugStatus status, const MacCopy &copy)
{
    // No default case, so a compiler can warn when an enumerator is added without a text; a value
    // outside the enum falls through to the empty string.
    switch (status) {
    case ReplacementDebugStatus::pending:
        return copy.text(T::statusPending);
    case ReplacementDebugStatus::verified:
        return copy.text(T::statusVerified);
    case ReplacementDebugStatus::sent:
        return copy.text(T::statusSent);
    case ReplacementDebugStatus::failed:
        return copy.text(T::statusFailed);
    case ReplacementDebugStatus::ambiguous:
        return copy.text(T::statusAmbiguous);
    case ReplacementDebugStatus::notWritten:
        return copy.text(T::statusNotWritten);
    }
    return {};
}

QString pathText(ReplacementDebugPath path, const MacCopy &copy)
{
    switch (path) {
    case ReplacementDebugPath::range:
        return copy.text(T::pathRange);
    case ReplacementDebugPath::caretDelete:
        return copy.text(T::pathCaretDelete);
    case ReplacementDebugPath::notWritten:
        return copy.text(T::pathNotWritten);
    }
    return {};
}

QString overrideText(ReplacementDebugOverride policy, const MacCopy &copy)
{
    switch (policy) {
    case ReplacementDebugOverride::automatic:
        return copy.text(T::overrideAutomatic);
    case ReplacementDebugOverride::range:
        return copy.text(T::overrideRange);
    case ReplacementDebugOverride::caretDelete:
        return copy.text(T::overrideCaretDelete);
    }
    return {};
}

QString displayText(const std::optional<QString> &text, const MacCopy &copy)
{
    // Absent and empty are told apart here, while a text of blanks alone is returned as it is;
    // previewSide shows that one as empty.
    if (!text)
        return copy.text(T::absentText);
    if (text->isEmpty())
        return copy.text(T::emptyString);
    return *text;
}

namespace {

constexpr qsizetype kPreviewCharacters = 48;

QString previewSide(const std::optional<QString> &side, const MacCopy &copy)
{
    if (!side)
        return QStringLiteral("\u2014");
    QString line = *side;
    // Line breaks become spaces one for one before trimming, so a text of nothing but line breaks
    // ends up empty and gets the label below.
    line = text::trimmingWhitespaceAndNewlines(line.replace(u'\n', u' '));
    if (line.isEmpty())
        return copy.text(T::emptyPreview);
    // Counted in graphemes so that the cut never splits a composed character. A line of 48 stays
    // whole; one of 49 becomes its first 48 and an ellipsis.
    if (text::graphemeCount(line) > kPreviewCharacters)
        return text::prefixGraphemes(line, kPreviewCharacters) + u'\u2026';
    return line;
}

} // namespace

QString previewText(const ReplacementDebugEvent &event, const MacCopy &copy)
{
    return copy.text(T::inLabel) + QStringLiteral(": ") + previewSide(event.input, copy) + QStringLiteral("  \u2192  ")
        + copy.text(T::outLabel) + QStringLiteral(": ") + previewSide(event.output, copy);
}

QString countText(qint64 count, const QLocale &locale)
{
    return locale.toString(count);
}

QString failedOrAmbiguousText(const ReplacementDebugHostProfile &profile, const QLocale &locale)
{
    // Two stored counters can add up past 64 bits; the sum is shown exactly.
    const __int128 sum = __int128(profile.failedCount) + __int128(profile.ambiguousCount);
    if (sum >= std::numeric_limits<qint64>::min() && sum <= std::numeric_limits<qint64>::max())
        return locale.toString(qint64(sum));
    // Two 64-bit values sum to at least -2^64, so the negation cannot overflow 128 bits.
    unsigned __int128 magnitude = sum < 0 ? static_cast<unsigned __int128>(-sum) : static_cast<unsigned __int128>(sum);
    QString digits;
    while (magnitude > 0) {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    }
    // Group as the locale groups a 64-bit number of the same length.
    QString grouped;
    const QString separator =
        locale.numberOptions().testFlag(QLocale::OmitGroupSeparator) ? QString() : locale.groupSeparator();
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes where a multiple of three digits remains. For 9223372036854775808,
        // which is 19 digits, the first comes at i = 1 with 18 left, giving 9 and then groups of
        // three.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += separator;
        grouped += locale.toString(digits.at(i).digitValue());
    }
    return sum < 0 ? locale.negativeSign() + grouped : grouped;
}

} // namespace quill
