/*
 * Drives the real widgets of the language-pack page, with its cards and word-list sheet, in a
 * window that never appears on the screen. The first call of page() builds and shows the window,
 * which makes the page ask the control plane for the catalogue. Tests then find controls by object
 * name, click them and compare labels, geometry and the pack store's state. Clicks act at once,
 * but layout, the removal of widgets and network replies need events, so settle() or serveUntil()
 * has to run before their results are read.
 */
#include "app/packs/LanguagePacksSettingsView.h"
#include "app/packs/MacLanguagePackDetailView.h"
#include "app/packs/PackCardView.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/Sheet.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconCatalog.h"
#include "tests/account/store/AccountStoreFixture.h"
#include "tests/account/store/LegalPack.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

namespace quill::test {
namespace {

// The page in a window of the settings window's detail size.
class LanguagePacksViewTest : public AccountStoreFixture {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made.
        widgetApplication();
        AccountStoreFixture::SetUp();
    }
    void TearDown() override
    {
        // The page goes with its window here, while the fixture's members it was built on still
        // exist.
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds the window once and returns the same page afterwards. A catalogue a test wants on the
    // page from the start has to be set before the first call.
    LanguagePacksSettingsView &page()
    {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            // show() still sends the show event and lays the widgets out, but no window reaches
            // the display.
            m_window->setAttribute(Qt::WA_DontShowOnScreen);
            // The window is the parent and owns the page.
            m_page = new LanguagePacksSettingsView(store(), packStore(), MacCopy(MacInterfaceLanguage::english, {}),
                                                   m_window.get());
            // The window has no layout, so the page needs its own size, equal to the window's.
            m_page->resize(700, 640);
            m_window->resize(700, 640);
            m_window->show();
            // Delivers the layout requests posted by showing, so geometry can be read right after
            // page() returns.
            QCoreApplication::sendPostedEvents();
        }
        return *m_page;
    }

    // Null when the page has no card for the pack, which tests also use to see that a card is
    // gone.
    PackCardView *card(const QString &packId)
    {
        return page().findChild<PackCardView *>(QStringLiteral("packCard.") + packId);
    }

    // Serves the loop until `done` holds (at most 30 s).
    void serveUntil(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        // Asks once more after the loop, so running out of time fails the test here without ending
        // it.
        EXPECT_TRUE(done());
        settle();
    }

    void settle()
    {
        // The order matters: handling ordinary events may schedule widgets for deletion, and the
        // second call then deletes them. Qt does not carry out such deletions on a plain
        // sendPostedEvents() outside an event loop, so they are asked for by type.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window; page() hands it out only while that window exists.
    LanguagePacksSettingsView *m_page = nullptr;
};

TEST_F(LanguagePacksViewTest, ShowingThePageRefreshesTheCatalogueIntoTwoColumnsOfCards)
{
    page();
    // Ends once the store's catalogue has been assigned, which here only the page's own refresh
    // can cause.
    serveUntil([&] { return assigned.contains(QuillvaneAccountStore::Field::languagePackCatalog); });
    EXPECT_EQ(controlPlane.requestCount("GET", "/v1/language-packs/catalog"), 1);

    const QString brands = lexicon::kPlatformBrandsPackId;
    const QString shorts = lexicon::kChineseBaseShortsPackId;
    ASSERT_TRUE(card(brands) && card(shorts));
    const QRect first = card(brands)->geometry();
    const QRect second = card(shorts)->geometry();
    EXPECT_EQ(first.top(), second.top()) << "one row";
    // A column's width plus the gap: 700 less 56 and 14 leaves 630, half of it is 315, and with
    // the gap of 14 the left edges lie 329 apart. The absolute value leaves open which card comes
    // first.
    EXPECT_EQ(std::abs(second.left() - first.left()), (700 - 56 - 14) / 2 + 14) << "two columns";
    EXPECT_GE(first.height(), PackCardView::kMinimumHeight);
    // Asks whether the card would show if the page did, so the answer does not depend on the
    // window's own visibility.
    EXPECT_FALSE(page().findChild<QWidget *>(u"catalogUnavailableCard"_qs)->isVisibleTo(&page()));

    store().setLanguagePackCatalog({});
    // The dropped cards have to be deleted before the search by name stops finding them.
    settle();
    EXPECT_EQ(card(brands), nullptr);
    EXPECT_TRUE(page().findChild<QWidget *>(u"catalogUnavailableCard"_qs)->isVisibleTo(&page()));
}

TEST_F(LanguagePacksViewTest, TheCardsSwitchFlipsAtOnceAndTheSheetsShowsOnceClosed)
{
    store().setLanguagePackCatalog(lexicon::builtInCatalogItems());
    const QString shorts = lexicon::kChineseBaseShortsPackId;
    page();
    auto *toggle = card(shorts)->findChild<ToggleSwitch *>(u"packEnabledSwitch"_qs);
    auto *status = card(shorts)->findChild<QLabel *>(u"packStatusText"_qs);
    ASSERT_TRUE(toggle && status);
    EXPECT_TRUE(toggle->isChecked());

    toggle->click();
    // click() runs its handlers before it returns, so store and label can be checked without
    // serving events.
    EXPECT_FALSE(packStore().isPackEnabled(shorts));
    EXPECT_EQ(status->text(), u"Disabled"_qs);
    toggle->click();
    EXPECT_EQ(status->text(), u"Enabled"_qs);

    // The word list: the search narrows it, the sheet's switch shows on the
    // card after "Done".
    card(shorts)->findChild<BrandButton *>(u"viewWordListButton"_qs)->click();
    Sheet *sheet = page().sheet();
    ASSERT_TRUE(sheet);
    auto *detail = dynamic_cast<MacLanguagePackDetailView *>(sheet->content());
    ASSERT_TRUE(detail);
    auto *list = detail->findChild<QListView *>(u"wordList"_qs);
    // Asks the sheet for its own focus widget, as a window kept off the screen need not be the
    // active one.
    EXPECT_EQ(sheet->focusWidget(), detail->findChild<QLineEdit *>(u"wordListSearch"_qs)) << "typing goes to the search";
    const int all = list->model()->rowCount();
    EXPECT_EQ(all, lexicon::chineseBaseShortsTable().size());
    // Capitals and outer spaces, so the list narrows to matches only if the search ignores both.
    detail->findChild<QLineEdit *>(u"wordListSearch"_qs)->setText(u" XIEXIE "_qs);
    EXPECT_GE(list->model()->rowCount(), 1);
    EXPECT_LT(list->model()->rowCount(), all);
    // The label goes on counting the whole list while the search shows a part of it.
    EXPECT_EQ(detail->findChild<QLabel *>(u"wordListCount"_qs)->text(),
              QStringLiteral("Word list preview · %1 items").arg(all));

    // The store changes with this click; the card's label is checked only after the sheet has
    // closed.
    detail->findChild<ToggleSwitch *>(u"packEnabledSwitch"_qs)->click();
    EXPECT_FALSE(packStore().isPackEnabled(shorts));
    detail->findChild<BrandButton *>(u"doneButton"_qs)->click();
    settle();
    EXPECT_EQ(page().model().selectedPack(), std::nullopt);
    EXPECT_EQ(page().sheet(), nullptr);
    EXPECT_EQ(status->text(), u"Disabled"_qs);
}

// Cards of one row end level whatever their titles: a title that wraps keeps
// the meta line clear of the separator and moves no control down.
TEST_F(LanguagePacksViewTest, CardsOfARowLineUpWhenATitleWraps)
{
    QList<LexiconCatalogItem> items = lexicon::builtInCatalogItems();
    ASSERT_GE(items.size(), 2);
    // Only the title changes. The id stays that of a built-in pack, so the card keeps its switch
    // and word list.
    items[0].title = {{u"en"_qs, u"A pack whose long English title wraps onto a second and a third line"_qs}};
    store().setLanguagePackCatalog(items);
    page();
    PackCardView *wrapped = card(items[0].packId);
    PackCardView *other = card(items[1].packId);
    ASSERT_TRUE(wrapped && other);
    // Level controls mean something only if both cards really stand in one row.
    ASSERT_EQ(wrapped->geometry().top(), other->geometry().top());
    // Measured from the top of the card itself; as the tops are equal, equal results mean equal
    // heights on the page.
    const auto bottomControl = [](PackCardView *view) {
        auto *button = view->findChild<BrandButton *>(u"viewWordListButton"_qs);
        return button->mapTo(view, QPoint(0, 0)).y();
    };
    EXPECT_EQ(bottomControl(wrapped), bottomControl(other));
    auto *meta = wrapped->findChild<QLabel *>(u"packCaptionText"_qs);
    ASSERT_NE(meta, nullptr);
    const int metaBottom = meta->mapTo(wrapped, QPoint(0, meta->height())).y();
    auto *toggle = wrapped->findChild<ToggleSwitch *>(u"packEnabledSwitch"_qs);
    const int switchTop = toggle->mapTo(wrapped, QPoint(0, 0)).y();
    EXPECT_GE(switchTop - metaBottom, 2 * 12 + 2) << "the column's spacing on both sides of a space of at least 2";
}

TEST_F(LanguagePacksViewTest, BuyingFromTheCardTurnsItIntoAStoredPack)
{
    const LexiconSyncPack legal = legalPack();
    controlPlane.addPack({legal.toJson(), 120});
    storeSession(controlPlane.startSession(u"user-1"_qs));
    LexiconCatalogItem item = lexicon::catalogItem(legal);
    item.priceCredits = 120;
    item.unlocked = false;
    store().setLanguagePackCatalog(lexicon::mergedCatalog({item}));
    // Forgets what was recorded so far, so the wait below ends with the page's refresh and not
    // because of the catalogue set just above.
    assigned.clear();
    page();
    serveUntil([&] { return assigned.contains(QuillvaneAccountStore::Field::languagePackCatalog); });

    // Looked up after the refresh, and the same button is used again after the purchase, so the
    // card has to survive the catalogue's updates.
    auto *action = card(legal.packId)->findChild<BrandButton *>(u"packActionButton"_qs);
    EXPECT_EQ(action->text(), u"Buy and download · 120 credits"_qs);
    action->click();
    // Off within the click itself, before any reply can arrive, so a second click cannot buy
    // again.
    EXPECT_FALSE(action->isEnabled());
    serveUntil([&] { return !store().languagePackBusyID(); });
    EXPECT_TRUE(controlPlane.hasUnlocked(u"user-1"_qs, legal.packId));
    // With the pack stored, the switch takes the place of the action button.
    EXPECT_FALSE(action->isVisibleTo(card(legal.packId)));
    EXPECT_TRUE(card(legal.packId)->findChild<ToggleSwitch *>(u"packEnabledSwitch"_qs)->isChecked());
    EXPECT_FALSE(page().findChild<QWidget *>(u"packMessageLine"_qs)->isVisibleTo(&page()));
}

} // namespace
} // namespace quill::test
