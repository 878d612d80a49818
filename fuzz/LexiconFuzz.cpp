// Language packs on any bytes: a pack or catalogue row as the control plane
// sends it, and the stored pack list as both programs read it at start.
// Besides "no crash": whatever decodes survives being written and read back;
// the normalised list holds no retired pack, every built-in pack and its
// priorities highest first; normalising it again changes nothing (the next
// start must load the very list this one stored); and the glossary block
// serves whatever the packs hold.
#include "fuzz/support/RoundTrip.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconCatalog.h"
#include "shared/resources/lexicon/LexiconGlossaryBlock.h"
#include "shared/resources/lexicon/LexiconPackList.h"

#include <algorithm>
#include <cstdint>

using namespace quill;

namespace {

const QString kTarget = QStringLiteral("lexicon");

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(kTarget, QString::fromLatin1(property));
}

// Packs or catalogue rows.
template<class Items>
bool holdsId(const Items &items, const QString &packId)
{
    return std::any_of(items.begin(), items.end(), [&](const auto &item) { return item.packId == packId; });
}

void checkNormalized(const QList<LexiconSyncPack> &stored)
{
    const QList<LexiconSyncPack> normalized = lexicon::normalizeSyncedPacks(stored);
    for (const QString &retired : lexicon::retiredPackIds())
        check(!holdsId(normalized, retired), "no retired pack is kept");
    for (const LexiconSyncPack &builtIn : lexicon::builtInPacks())
        check(holdsId(normalized, builtIn.packId), "every built-in pack is there");
    check(std::is_sorted(normalized.begin(), normalized.end(),
                         [](const LexiconSyncPack &a, const LexiconSyncPack &b) { return a.priority > b.priority; }),
          "priorities highest first");
    check(lexicon::normalizeSyncedPacks(normalized) == normalized, "normalising twice equals normalising once");

    // Some action a pack serves and a term it holds, so the block has something to pick.
    QString action = QStringLiteral("convert");
    QString input;
    for (const LexiconSyncPack &pack : normalized) {
        if (!pack.actions.isEmpty() && !pack.payload.entries.isEmpty()) {
            action = pack.actions.first();
            input = pack.payload.entries.first().surface.value(0);
            break;
        }
    }
    const auto noneDisabled = [](const QString &) { return false; };
    (void)lexicon::glossaryBlock(lexicon::kDefaultGlossaryHeader, normalized, noneDisabled, action, input, 40, 20);
}

void checkList(const QJsonArray &array)
{
    const json::Decoded<QList<LexiconSyncPack>> packs = LexiconSyncPack::listFromJson(array);
    if (!packs)
        return;
    const json::Decoded<QJsonArray> written = json::parseArray(json::encode(LexiconSyncPack::listToJson(*packs)));
    const json::Decoded<QList<LexiconSyncPack>> again =
        written ? LexiconSyncPack::listFromJson(*written) : std::unexpected(written.error());
    check(again && *again == *packs, "the stored list reads back the same");
    checkNormalized(*packs);
}

void checkRecord(const QJsonObject &object)
{
    fuzz::checkRoundTrip<LexiconSyncPack>(object, kTarget, "pack");
    fuzz::checkRoundTrip<LexiconCatalogItem>(object, kTarget, "catalogue row");
    if (const json::Decoded<LexiconSyncPack> pack = LexiconSyncPack::fromJson(object))
        (void)lexicon::catalogItem(*pack);
    if (const json::Decoded<LexiconCatalogItem> row = LexiconCatalogItem::fromJson(object)) {
        const QList<LexiconCatalogItem> merged = lexicon::mergedCatalog({*row});
        for (const LexiconSyncPack &builtIn : lexicon::builtInPacks())
            check(holdsId(merged, builtIn.packId), "the catalogue keeps a row for every built-in pack");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const json::Decoded<QJsonArray> array = json::parseArray(bytes))
        checkList(*array);
    else if (const json::Decoded<QJsonObject> object = json::parseObject(bytes))
        checkRecord(*object);
    return 0;
}
