// The input method's learned host records on any stored array and any host
// key: the first line of the input is the key, the rest the stored bytes.
// Besides "no crash": a list that decodes survives being written and read
// back; an outcome under a key that normalises to nothing changes nothing;
// any other outcome that is stored leaves the host's record first and once,
// and every other host's record as it was, in its order, within the cap.
#include "fuzz/support/FuzzInput.h"
#include "inputmethod/hostpolicy/HostPolicyStore.h"
#include "platform/ime/HostIdentifier.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <cstdint>
#include <cstring>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("host-policy"), QString::fromLatin1(property));
}

QList<HostPolicyRecord> decoded(const QByteArray &bytes)
{
    const json::Decoded<QJsonArray> array = json::parseArray(bytes);
    if (!array)
        return {};
    return HostPolicyRecord::listFromJson(*array).value_or(QList<HostPolicyRecord>{});
}

void checkRoundTrip(const QByteArray &bytes)
{
    const json::Decoded<QJsonArray> array = json::parseArray(bytes);
    const json::Decoded<QList<HostPolicyRecord>> records = array ? HostPolicyRecord::listFromJson(*array)
                                                                 : std::unexpected(array.error());
    if (!records)
        return;
    // A record whose confidence JSON cannot hold is never written at all.
    const std::optional<QJsonArray> written = HostPolicyRecord::listToJson(*records);
    if (!written)
        return;
    check(decoded(json::encode(*written)) == *records, "decode, encode, decode gives the same records");
}

struct Outcome {
    std::optional<HostReplaceMode> mode;
    HostReplacementOutcome outcome;
    HostConvertReason reason;
};

// Every kind of outcome once, so each input runs each path of the update.
constexpr Outcome kOutcomes[] = {
    {HostReplaceMode::range, HostReplacementOutcome::verified, HostConvertReason::documentRelative},
    {HostReplaceMode::caretDelete, HostReplacementOutcome::sent, HostConvertReason::typedBufferDefault},
    {std::nullopt, HostReplacementOutcome::notWritten, HostConvertReason::clientRequiresEvidence},
    {HostReplaceMode::range, HostReplacementOutcome::failed, HostConvertReason::documentRelative},
    {HostReplaceMode::range, HostReplacementOutcome::verified, HostConvertReason::unchangedOutput},
};

void checkOutcome(HostPolicyStore &store, test::FakePreferenceSuite &suite, const QString &host, const Outcome &o)
{
    const QString key = normalizedSurfaceKey(host);
    const std::optional<PreferenceValue> before = suite.value(HostPolicyStore::kRecordsKey);
    const QList<HostPolicyRecord> old = store.loadAll();
    const bool stored = store.recordHostOutcome(host, o.mode, o.outcome, o.reason);
    if (!stored) {
        check(suite.value(HostPolicyStore::kRecordsKey) == before, "an outcome not stored changes nothing");
        return;
    }
    check(!key.isEmpty(), "a key that normalises to nothing stores nothing");
    const QList<HostPolicyRecord> now = store.loadAll();
    check(!now.isEmpty() && now.first().surfaceKey == key, "the host's record comes first, under its key");
    check(store.lookup(host) == now.first(), "the host's record is found by its key");

    QList<HostPolicyRecord> others = old;
    others.removeIf([&key](const HostPolicyRecord &r) { return normalizedSurfaceKey(r.surfaceKey) == key; });
    if (others.size() > HostPolicyStore::kMaximumRecords - 1)
        others.resize(HostPolicyStore::kMaximumRecords - 1);
    check(now.mid(1) == others, "every other host's record stays, in its order, within the cap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *newline = static_cast<const std::uint8_t *>(std::memchr(data, '\n', size));
    const std::size_t hostSize = newline ? std::size_t(newline - data) : size;
    const QString host = fuzz::text(data, hostSize);
    const QByteArray bytes = newline ? QByteArray(reinterpret_cast<const char *>(newline + 1), qsizetype(size - hostSize - 1))
                                     : QByteArray();
    checkRoundTrip(bytes);

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    suites.sharedSuite()->seed(HostPolicyStore::kRecordsKey, bytes);
    HostPolicyStore store(suites, clock);
    for (const Outcome &outcome : kOutcomes)
        checkOutcome(store, *suites.sharedSuite(), host, outcome);
    return 0;
}
