/*
 * Tests the models behind the language-pack page and its word-list sheet without any widgets, over
 * the fixture's account store, pack store and control plane. Where cards matter, a test puts a
 * catalogue into the account store, acts through a model or the store, and reads the result back
 * from the cards, the disabled set in the shared suite or the control plane's request counts. The
 * page model is built at its first use and kept for the rest of the test, so its revision number
 * adds up over all the switches a test makes. Buying needs a stored session first, and the acquire
 * must be driven to its end before its results are read.
 */
#include "app/packs/model/LanguagePackDetailModel.h"
#include "app/packs/model/LanguagePacksPageModel.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconCatalog.h"
#include "tests/account/store/AccountStoreFixture.h"
#include "tests/account/store/LegalPack.h"

#include <QElapsedTimer>

namespace quill::test {
namespace {

// Must equal the id inside legalPack(), because cardOf() finds the card by it; the purchase path
// counted in purchases() spells the same id out.
const QString kLegal = QStringLiteral("pack_legal_zh");

class LanguagePacksPageModelTest : public AccountStoreFixture {
protected:
    void SetUp() override
    {
        AccountStoreFixture::SetUp();
        // The control plane sells the pack at the price showCatalogue() puts on its row, so the
        // button's text and the charge agree.
        controlPlane.addPack({legalPack().toJson(), 120});
    }

    LanguagePacksPageModel &page()
    {
        // Built late, so a test can store a session or a catalogue before the model exists.
        if (!m_page)
            m_page = std::make_unique<LanguagePacksPageModel>(store(), packStore(),
                                                              MacCopy(MacInterfaceLanguage::english, {}));
        return *m_page;
    }

    // The legal pack's row as the catalogue shows it, and the built-in rows.
    void showCatalogue(bool legalUnlocked)
    {
        // The item made from a pack gets its price and lock state here, as these depend on the
        // shop and the user rather than on the pack. Merging then adds the built-in packs, so one
        // legal item ends up as three cards.
        LexiconCatalogItem legal = lexicon::catalogItem(legalPack());
        legal.priceCredits = 120;
        legal.unlocked = legalUnlocked;
        store().setLanguagePackCatalog(lexicon::mergedCatalog({legal}));
    }

    // Asks the model for its cards anew and returns a copy, so a card held by a test does not
    // follow later changes; call again after each step. An unknown id fails the test but still
    // returns a default card, which lets the remaining checks run.
    PackCard cardOf(const QString &packId)
    {
        for (const PackCard &card : page().cards()) {
            if (card.item.packId == packId)
                return card;
        }
        ADD_FAILURE() << "no card for " << packId.toStdString();
        return {};
    }

    // Reads the suite itself rather than asking the pack store, so it checks what was really
    // written. A list that cannot be read comes back as "absent", which keeps a key never written
    // apart from an empty list.
    QStringList disabledIds() { return suites.sharedSuite()->stringList(LexiconPackStore::kDisabledIdsKey).toOptional().value_or(QStringList{u"absent"_qs}); }

    // Serves the loop (and virtual time) until the store's acquire has ended.
    void waitForAcquire()
    {
        // Real time, not the fixture's virtual clock: it only bounds the wait at 30 seconds should
        // the acquire hang.
        QElapsedTimer waited;
        waited.start();
        while (store().languagePackBusyID() && waited.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            // Work waiting on the virtual clock would never wake by itself, so each turn moves it
            // on by one second while something is pending.
            if (clock.pendingCount() > 0)
                clock.advance(std::chrono::seconds(1));
        }
        EXPECT_EQ(store().languagePackBusyID(), std::nullopt) << "the acquire did not end";
    }

    int purchases() const
    {
        return controlPlane.requestCount("POST", "/v1/language-packs/pack_legal_zh/purchase");
    }

private:
    // Null until page() is first called.
    std::unique_ptr<LanguagePacksPageModel> m_page;
};

TEST_F(LanguagePacksPageModelTest, CardsOfTheCatalogueInTheStoresOrder)
{
    showCatalogue(false);
    const QList<PackCard> cards = page().cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.value(0).item.packId, kLegal);
    EXPECT_EQ(cards.value(0).title, u"Legal"_qs);
    EXPECT_EQ(cards.value(0).priceText, u"120 credits"_qs);
    EXPECT_EQ(cards.value(0).countText, std::nullopt) << "a pack not stored has no word list";
    // No session is stored in this test, so the locked pack asks for a sign-in, with its button
    // off, instead of offering the purchase.
    EXPECT_EQ(cards.value(0).state, (PackCardState{PackCardAction::signInRequired, false}));

    // The built-in packs are always stored: switch, word list and its count.
    for (const PackCard &card : cards.mid(1)) {
        EXPECT_TRUE(card.synced()) << card.item.packId.toStdString();
        EXPECT_TRUE(card.enabled);
        // The expected count comes from the stored rows themselves, so the test holds when a
        // built-in table grows.
        EXPECT_EQ(card.countText,
                  packCountText(MacLanguagePackPreview::rows(packStore(), card.item.packId).size(), page().copy()));
        EXPECT_TRUE(card.countText.has_value());
    }
}

TEST_F(LanguagePacksPageModelTest, TheSwitchWritesTheDisabledSetAndShowsAtOnce)
{
    showCatalogue(true);
    const QString brands = lexicon::kPlatformBrandsPackId;
    int changed = 0;
    QObject::connect(&page(), &LanguagePacksPageModel::changed, [&] { ++changed; });

    page().setPackEnabled(brands, false);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(page().languagePackRevision(), 1);
    EXPECT_FALSE(cardOf(brands).enabled);
    EXPECT_EQ(disabledIds(), QStringList{brands});

    page().setPackEnabled(lexicon::kChineseBaseShortsPackId, false);
    // The brands id was written first and yet stands second, so the order cannot be that of the
    // switching.
    EXPECT_EQ(disabledIds(),
              (QStringList{lexicon::kChineseBaseShortsPackId, brands}))
        << "kept sorted";

    page().setPackEnabled(brands, true);
    page().setPackEnabled(lexicon::kChineseBaseShortsPackId, true);
    EXPECT_TRUE(cardOf(brands).enabled);
    // An empty list, not "absent": switching the last pack on again leaves the key in place.
    EXPECT_EQ(disabledIds(), QStringList{});
    // One step for each of the four switches: two off, two on.
    EXPECT_EQ(page().languagePackRevision(), 4);
}

TEST_F(LanguagePacksPageModelTest, APackSwitchedOffIsSkippedAtTheInputMethodsNextLookup)
{
    // The input method's own store: its own cache over the same suites.
    LexiconPackCache inputMethodCache;
    // Nobody tells this store about the switch, which is written through the page's model; its
    // next lookup has to notice the change by itself.
    const LexiconPackStore inputMethod(suites, clock, inputMethodCache, configCache);
    // Key and value of the same first entry, so the pair fits whatever the table holds, as long as
    // it is not empty.
    const QString typed = lexicon::chineseBaseShortsTable().firstKey();
    const QString converted = lexicon::chineseBaseShortsTable().first();
    const QStringList languages = {lexicon::kChineseLanguageId};
    // Without this the missing conversion after the switch would prove nothing.
    ASSERT_EQ(inputMethod.localExactConversion(typed, std::nullopt, languages), converted);

    page().setPackEnabled(lexicon::kChineseBaseShortsPackId, false);
    EXPECT_EQ(inputMethod.localExactConversion(typed, std::nullopt, languages), std::nullopt);

    page().setPackEnabled(lexicon::kChineseBaseShortsPackId, true);
    EXPECT_EQ(inputMethod.localExactConversion(typed, std::nullopt, languages), converted);
}

TEST_F(LanguagePacksPageModelTest, AcquiringALockedPackBuysDownloadsAndEnablesIt)
{
    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    showCatalogue(false);
    EXPECT_EQ(cardOf(kLegal).state, (PackCardState{PackCardAction::buyAndDownload, true}));
    EXPECT_EQ(cardOf(kLegal).actionTitle, u"Buy and download · 120 credits"_qs);
    // A message left from before, so that the check after the start shows that a new action clears
    // it.
    store().setLanguagePackMessage(u"Online catalog unavailable. Showing built-in packs."_qs);

    // This only starts the acquire. The checks up to waitForAcquire() look at the running state,
    // so the event loop must not be served between them.
    page().startPackAction(cardOf(kLegal).item);
    // Running: every action button is off, titles unchanged; switches stay.
    EXPECT_EQ(store().languagePackBusyID(), kLegal);
    EXPECT_EQ(cardOf(kLegal).state, (PackCardState{PackCardAction::buyAndDownload, false}));
    EXPECT_EQ(cardOf(kLegal).actionTitle, u"Buy and download · 120 credits"_qs);
    EXPECT_TRUE(cardOf(lexicon::kPlatformBrandsPackId).state.actionEnabled);
    EXPECT_EQ(page().message(), std::nullopt);

    waitForAcquire();
    EXPECT_TRUE(controlPlane.hasUnlocked(QStringLiteral("user-1"), kLegal));
    // Exactly one request: a purchase sent twice would show here.
    EXPECT_EQ(purchases(), 1);
    const PackCard card = cardOf(kLegal);
    EXPECT_TRUE(card.synced());
    EXPECT_TRUE(card.enabled);
    EXPECT_EQ(card.countText, u"1 items"_qs);
    EXPECT_EQ(page().message(), std::nullopt);
}

TEST_F(LanguagePacksPageModelTest, AnUnlockedPackIsDownloadedWithoutBuying)
{
    controlPlane.addPack({makeFree(legalPack(), QStringLiteral("pack_free")).toJson(), 0});
    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    LexiconCatalogItem free = lexicon::catalogItem(makeFree(legalPack(), QStringLiteral("pack_free")));
    free.unlocked = true;
    // Set without merging in the built-in packs, so this is the only card.
    store().setLanguagePackCatalog({free});
    EXPECT_EQ(cardOf(free.packId).actionTitle, u"Download"_qs);

    // Runs the store's acquire to its end, where startPackAction() would return at once.
    drive(page().store().acquireLanguagePack(free));
    EXPECT_EQ(controlPlane.requestCount("POST", "/v1/language-packs/pack_free/purchase"), 0);
    EXPECT_EQ(controlPlane.requestCount("GET", "/v1/language-packs/pack_free/download"), 1);
    EXPECT_TRUE(cardOf(free.packId).synced());
}

TEST_F(LanguagePacksPageModelTest, AFailedAcquireLeavesTheCardIdleWithTheStoresError)
{
    storeSession(controlPlane.startSession(QStringLiteral("user-1")));
    // A balance of 10 against a price of 120 makes the purchase fail.
    controlPlane.setBalance(QStringLiteral("user-1"), 10);
    showCatalogue(false);
    drive(store().acquireLanguagePack(cardOf(kLegal).item));
    // The same state as before the attempt, so the user can try again.
    EXPECT_EQ(cardOf(kLegal).state, (PackCardState{PackCardAction::buyAndDownload, true}));
    ASSERT_TRUE(page().message());
    EXPECT_TRUE(page().message()->isError);
    EXPECT_FALSE(page().message()->text.isEmpty());

    store().setLanguagePackMessage(QString());
    EXPECT_EQ(page().message(), std::nullopt) << "an empty message shows no line";
}

TEST_F(LanguagePacksPageModelTest, TheSheetCountsAllRowsWhileSearchingAndWritesTheSameSwitch)
{
    LanguagePackDetailModel sheet(lexicon::builtInCatalogItems().value(0), packStore(),
                                  MacCopy(MacInterfaceLanguage::english, {}), QLocale(QLocale::English));
    const qsizetype all = sheet.rows().size();
    // The search below must leave fewer rows than this, which needs at least two.
    ASSERT_GT(all, 1);
    EXPECT_EQ(sheet.countText(), QStringLiteral("Word list preview · %1 items").arg(all));
    EXPECT_EQ(sheet.content(), LanguagePackDetailModel::Content::list);

    // The first row's own output in capitals with spaces around it: it is found only if the search
    // trims and ignores case. The row stays first because filtering keeps the order.
    sheet.setSearchText(QStringLiteral("  %1 ").arg(sheet.rows().value(0).output.toUpper()));
    EXPECT_LT(sheet.filteredRows().size(), all);
    EXPECT_EQ(sheet.filteredRows().value(0), sheet.rows().value(0));
    EXPECT_EQ(sheet.countText(), QStringLiteral("Word list preview · %1 items").arg(all));

    sheet.setSearchText(QStringLiteral(" zzqx "));
    EXPECT_EQ(sheet.content(), LanguagePackDetailModel::Content::noResults);
    // The title quotes the search text with its spaces, although the search itself trims them.
    EXPECT_EQ(sheet.noResultsTitle(), u"No Results for “ zzqx ”"_qs);
    sheet.setSearchText(QString());
    EXPECT_EQ(sheet.filteredRows().size(), all);

    sheet.setPackEnabled(false);
    EXPECT_FALSE(sheet.isPackEnabled());
    // Sheet and page share one pack store, so the page shows what the sheet switched.
    EXPECT_FALSE(page().isPackEnabled(sheet.item().packId));

    // The legal pack is only offered by the control plane here and was never acquired, so there is
    // nothing to list and the count is 0.
    LanguagePackDetailModel missing(lexicon::catalogItem(legalPack()), packStore(),
                                    MacCopy(MacInterfaceLanguage::simplifiedChinese, {}));
    EXPECT_EQ(missing.content(), LanguagePackDetailModel::Content::notDownloaded);
    EXPECT_EQ(missing.countText(), u"词表预览 · 0 项"_qs);
    EXPECT_EQ(missing.title(), u"法律"_qs);
}

} // namespace
} // namespace quill::test
