/*
 * Keeps the replacement diagnostics, a list of host profiles and a history of events, as JSON
 * arrays in the shared preference suite. Reading goes from bytes to a JSON array to typed values
 * and then sorts them; the encoders go the other way with the same keys. Edits to profiles all
 * pass through editProfile, which reads the whole list, changes or appends one entry and writes
 * the whole list back. The store caches nothing, so each call sees what the suite holds at that
 * moment. The history is only read or removed by the store's methods, and recording is only ever
 * switched off.
 */
#include "ReplacementDebugStore.h"

#include "platform/text/Text.h"

#include <QRegularExpression>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quill {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;

const QString kNotUuid = QStringLiteral("not a UUID");
const QString kBadDate = QStringLiteral("bad date");

// The canonical 8-4-4-4-12 form only; QUuid alone would also take braces.
std::optional<QUuid> parseUuid(const QString &text)
{
    // Anchored with \A and \z so the whole text must match; unlike $, \z also refuses a trailing
    // line break. Both letter cases pass, though uuidText writes upper case.
    static const QRegularExpression canonical(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!canonical.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QString uuidText(const QUuid &id)
{
    // Braces are dropped because parseUuid refuses them, so an id written with them could not be
    // read back.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Gives nullopt both for an absent optional date and for a failure; the reader's state tells the
// two apart. With `required` set, nullopt comes only with a failed reader.
std::optional<QDateTime> readDate(json::ObjectReader &r, const QString &key, bool required)
{
    const std::optional<double> seconds = required ? std::optional<double>(r.real(key)) : r.optReal(key);
    if (!r.ok() || !seconds)
        return std::nullopt;
    // The bound keeps the conversion to milliseconds in range: 1e11 seconds is 1e14 milliseconds,
    // far inside 64 bits, whereas std::llround has no defined result for a value that does not
    // fit. Exactly 1e11 is still accepted, on either side of the reference date.
    if (!std::isfinite(*seconds) || std::abs(*seconds) > 1e11) {
        r.fail(key, kBadDate);
        return std::nullopt;
    }
    return replacementDebugDate(*seconds);
}

// Fails in two stages, first when the bytes are no JSON array and then when the elements do not
// decode; either error goes to the caller, who decides what an unreadable list means.
template<class T>
json::Decoded<QList<T>> decodeArray(const QByteArray &bytes)
{
    const json::Decoded<QJsonArray> array = json::parseArray(bytes);
    if (!array)
        return std::unexpected(array.error());
    return json::decodeList<T>(*array, [](const QJsonObject &object, const QString &path) {
        return T::decode(object, path);
    });
}

template<class T>
QByteArray encodeArray(const QList<T> &list)
{
    QJsonArray array;
    for (const T &item : list)
        array.append(item.encode());
    return json::encode(array);
}

// An absent value leaves its key out altogether instead of writing a null.
template<RawValueEnum E>
void insertEnum(QJsonObject &object, const QString &key, const std::optional<E> &value)
{
    if (value)
        object.insert(key, rawValue(*value));
}

} // namespace

// Counts seconds from the reference date with milliseconds as the fraction:
// 2001-01-01T00:00:01.500Z is 978307201500 ms since 1970, less 978307200000 leaves 1500, so 1.5.
// Earlier dates come out negative.
double replacementDebugSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

QDateTime replacementDebugDate(double seconds)
{
    // Rounded, not truncated, so a date survives being written and read: 1.005 * 1000 is
    // 1004.9999999999999 as a double, which truncation would turn into 1004 ms instead of 1005.
    // The argument must be finite and in range, as readDate ensures.
    return QDateTime::fromMSecsSinceEpoch(kReferenceEpochMs + std::llround(seconds * 1000.0), Qt::UTC);
}

json::Decoded<ReplacementDebugEvent> ReplacementDebugEvent::decode(const QJsonObject &object, const QString &path)
{
    // Fields are read one after another with no early return; the reader remembers a failure and
    // finish() turns it into the result, so a half-filled event does not get out as a good one.
    json::ObjectReader r(object, path);
    ReplacementDebugEvent event;
    const QString id = r.string(QStringLiteral("id"));
    // Parsed only if the string itself was read, so a missing id is not reported as a malformed
    // one.
    if (r.ok()) {
        if (const std::optional<QUuid> parsed = parseUuid(id))
            event.id = *parsed;
        else
            r.fail(QStringLiteral("id"), kNotUuid);
    }
    event.bundleIdentifier = r.string(QStringLiteral("bundleIdentifier"));
    event.path = r.enumValue<ReplacementDebugPath>(QStringLiteral("path"));
    event.status = r.enumValue<ReplacementDebugStatus>(QStringLiteral("status"));
    event.reason = r.string(QStringLiteral("reason"));
    event.input = r.optString(QStringLiteral("input"));
    event.output = r.optString(QStringLiteral("output"));
    // The invalid date is a mere placeholder: a required date comes back empty only when the
    // reader has failed.
    event.createdAt = readDate(r, QStringLiteral("createdAt"), true).value_or(QDateTime());
    return r.finish(std::move(event));
}

QJsonObject ReplacementDebugEvent::encode() const
{
    QJsonObject object{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("bundleIdentifier"), bundleIdentifier},
        {QStringLiteral("path"), rawValue(path)},
        {QStringLiteral("status"), rawValue(status)},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("createdAt"), replacementDebugSeconds(createdAt)},
    };
    json::insertOptional(object, QStringLiteral("input"), input);
    json::insertOptional(object, QStringLiteral("output"), output);
    return object;
}

ReplacementDebugHostProfile ReplacementDebugHostProfile::created(QString bundleIdentifier,
                                                                 ReplacementDebugOverride policy)
{
    // Sets just the name and the policy; the other fields keep their defaults, so a new profile
    // tells of no replacement yet.
    ReplacementDebugHostProfile profile;
    profile.bundleIdentifier = std::move(bundleIdentifier);
    profile.override = policy;
    return profile;
}

json::Decoded<ReplacementDebugHostProfile> ReplacementDebugHostProfile::decode(const QJsonObject &object,
                                                                               const QString &path)
{
    json::ObjectReader r(object, path);
    ReplacementDebugHostProfile profile;
    // The name, the policy and the counters use the required readers, the `last` fields and the
    // date the optional ones. Keep this split in step with encode(), which writes the first group
    // unconditionally.
    profile.bundleIdentifier = r.string(QStringLiteral("bundleIdentifier"));
    profile.override = r.enumValue<ReplacementDebugOverride>(QStringLiteral("override"));
    profile.lastPath = r.optEnumValue<ReplacementDebugPath>(QStringLiteral("lastPath"));
    profile.lastStatus = r.optEnumValue<ReplacementDebugStatus>(QStringLiteral("lastStatus"));
    profile.lastReason = r.optString(QStringLiteral("lastReason"));
    profile.lastVerifiedPath = r.optEnumValue<ReplacementDebugPath>(QStringLiteral("lastVerifiedPath"));
    profile.lastInput = r.optString(QStringLiteral("lastInput"));
    profile.lastOutput = r.optString(QStringLiteral("lastOutput"));
    profile.rangeVerifiedCount = r.integer(QStringLiteral("rangeVerifiedCount"));
    profile.caretDeleteVerifiedCount = r.integer(QStringLiteral("caretDeleteVerifiedCount"));
    profile.notWrittenCount = r.integer(QStringLiteral("notWrittenCount"));
    profile.failedCount = r.integer(QStringLiteral("failedCount"));
    profile.ambiguousCount = r.integer(QStringLiteral("ambiguousCount"));
    profile.updatedAt = readDate(r, QStringLiteral("updatedAt"), false);
    return r.finish(std::move(profile));
}

QJsonObject ReplacementDebugHostProfile::encode() const
{
    QJsonObject object{
        {QStringLiteral("bundleIdentifier"), bundleIdentifier},
        {QStringLiteral("override"), rawValue(override)},
        {QStringLiteral("rangeVerifiedCount"), rangeVerifiedCount},
        {QStringLiteral("caretDeleteVerifiedCount"), caretDeleteVerifiedCount},
        {QStringLiteral("notWrittenCount"), notWrittenCount},
        {QStringLiteral("failedCount"), failedCount},
        {QStringLiteral("ambiguousCount"), ambiguousCount},
    };
    insertEnum(object, QStringLiteral("lastPath"), lastPath);
    insertEnum(object, QStringLiteral("lastStatus"), lastStatus);
    json::insertOptional(object, QStringLiteral("lastReason"), lastReason);
    insertEnum(object, QStringLiteral("lastVerifiedPath"), lastVerifiedPath);
    json::insertOptional(object, QStringLiteral("lastInput"), lastInput);
    json::insertOptional(object, QStringLiteral("lastOutput"), lastOutput);
    if (updatedAt)
        object.insert(QStringLiteral("updatedAt"), replacementDebugSeconds(*updatedAt));
    return object;
}

QByteArray encodeReplacementDebugProfiles(const QList<ReplacementDebugHostProfile> &profiles)
{
    return encodeArray(profiles);
}

QByteArray encodeReplacementDebugHistory(const QList<ReplacementDebugEvent> &events)
{
    return encodeArray(events);
}

ReplacementDebugStore::ReplacementDebugStore(PreferenceSuites &suites, QLocale locale)
    : m_suites(suites), m_locale(std::move(locale))
{
}

std::shared_ptr<PreferenceSuite> ReplacementDebugStore::suite() const
{
    // The suite is asked for on each call and not held. The result can be null, so every caller
    // checks it before use.
    return m_suites.openOrStandard(kSharedSuiteName);
}

ReplacementDebugStore::LoadedProfiles ReplacementDebugStore::readProfiles() const
{
    const std::shared_ptr<PreferenceSuite> preferences = suite();
    // No suite and no stored data both give a default result. Only bytes that exist but do not
    // decode are marked unreadable, the case in which editProfile must not write.
    if (!preferences)
        return {};
    const PreferenceLookup<QByteArray> stored = preferences->data(kReplacementDebugProfilesKey);
    if (!stored)
        return {};
    json::Decoded<QList<ReplacementDebugHostProfile>> profiles = decodeArray<ReplacementDebugHostProfile>(*stored);
    if (!profiles)
        return {{}, ProfilesRead::unreadable};

    // Case-insensitive but accent-sensitive, in the user's locale.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(m_locale.name().toUtf8().constData()), status));
    // Without a collator the profiles keep their stored order; a failed sort is no reason to lose
    // the list.
    if (U_SUCCESS(status) && collator) {
        // At secondary strength "abc" and "ABC" compare equal while "e" and "é" differ. The stable
        // sort leaves equal names in their stored order, so rows do not swap places between
        // refreshes.
        collator->setStrength(icu::Collator::SECONDARY);
        const auto ustring = [](const QString &text) {
            return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
        };
        std::ranges::stable_sort(*profiles, [&](const ReplacementDebugHostProfile &a, const ReplacementDebugHostProfile &b) {
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compare(ustring(a.bundleIdentifier), ustring(b.bundleIdentifier), compareStatus) == UCOL_LESS;
        });
    }
    return {std::move(*profiles), ProfilesRead::ok};
}

QList<ReplacementDebugHostProfile> ReplacementDebugStore::loadReplacementDebugProfiles() const
{
    return readProfiles().profiles;
}

QList<ReplacementDebugEvent> ReplacementDebugStore::loadReplacementDebugHistory() const
{
    const std::shared_ptr<PreferenceSuite> preferences = suite();
    if (!preferences)
        return {};
    const PreferenceLookup<QByteArray> stored = preferences->data(kReplacementDebugHistoryKey);
    if (!stored)
        return {};
    json::Decoded<QList<ReplacementDebugEvent>> events = decodeArray<ReplacementDebugEvent>(*stored);
    // Unreadable history looks the same as none. Unlike with profiles the difference need not be
    // kept, as no method of the store writes an edited history back.
    if (!events)
        return {};
    // Newest first; events with the same time keep their stored order.
    std::ranges::stable_sort(*events, [](const ReplacementDebugEvent &a, const ReplacementDebugEvent &b) {
        return a.createdAt > b.createdAt;
    });
    return std::move(*events);
}

void ReplacementDebugStore::saveReplacementDebugProfiles(const QList<ReplacementDebugHostProfile> &profiles) const
{
    if (const std::shared_ptr<PreferenceSuite> preferences = suite())
        preferences->setData(kReplacementDebugProfilesKey, encodeReplacementDebugProfiles(profiles));
}

// `created` is the policy for a profile that has to be made; `editExisting` changes a found one in
// place and returns whether the list is to be saved. A blank identifier does nothing.
void ReplacementDebugStore::editProfile(const QString &bundleIdentifier, ReplacementDebugOverride created,
                                        const std::function<bool(ReplacementDebugHostProfile &)> &editExisting) const
{
    // Trimmed before both the search and the append, so " org.example " finds or creates the
    // profile "org.example".
    const QString identifier = text::trimmingWhitespaceAndNewlines(bundleIdentifier);
    if (identifier.isEmpty())
        return;
    LoadedProfiles loaded = readProfiles();
    // A list that does not decode is kept as it is: writing over it would lose
    // every profile in it. Clearing still removes it.
    if (loaded.read == ProfilesRead::unreadable)
        return;
    const auto existing = std::ranges::find_if(loaded.profiles, [&](const ReplacementDebugHostProfile &profile) {
        return text::canonicallyEqual(profile.bundleIdentifier, identifier);
    });
    if (existing != loaded.profiles.end()) {
        if (!editExisting(*existing))
            return;
    } else {
        // Appended at the end without sorting, since readProfiles sorts at the next load.
        loaded.profiles.append(ReplacementDebugHostProfile::created(identifier, created));
    }
    saveReplacementDebugProfiles(loaded.profiles);
}

void ReplacementDebugStore::addReplacementDebugBundle(const QString &bundleIdentifier) const
{
    // Returning false leaves a known bundle as it is: its policy and counters stay and nothing is
    // written.
    editProfile(bundleIdentifier, ReplacementDebugOverride::automatic,
                [](ReplacementDebugHostProfile &) { return false; });
}

void ReplacementDebugStore::setReplacementDebugOverride(ReplacementDebugOverride policy,
                                                        const QString &bundleIdentifier) const
{
    // The policy is passed twice, once for a profile that is made now and once for the edit of a
    // known one, so choosing a policy works for a bundle not yet in the list.
    editProfile(bundleIdentifier, policy, [policy](ReplacementDebugHostProfile &profile) {
        profile.override = policy;
        return true;
    });
}

void ReplacementDebugStore::clearReplacementDebugData() const
{
    // Removes the keys instead of writing empty lists and decodes nothing first, so it also works
    // on data that cannot be read. The recording switch has its own key and is not touched.
    if (const std::shared_ptr<PreferenceSuite> preferences = suite())
        preferences->remove(kReplacementDebugProfilesKey);
    if (const std::shared_ptr<PreferenceSuite> preferences = suite())
        preferences->remove(kReplacementDebugHistoryKey);
}

void ReplacementDebugStore::disableReplacementDebugRecording() const
{
    if (const std::shared_ptr<PreferenceSuite> preferences = suite())
        preferences->setBoolean(kReplacementDebugEnabledKey, false);
}

} // namespace quill
