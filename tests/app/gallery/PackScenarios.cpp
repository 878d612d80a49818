// The language-pack page and its word-list sheet.
#include "app/packs/LanguagePacksSettingsView.h"
#include "app/packs/MacLanguagePackDetailView.h"
#include "shared/account/store/AccountTexts.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconCatalog.h"
#include "tests/app/gallery/GalleryScenario.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/workspace/RecordingUrlOpener.h"

#include <QLineEdit>

#include <memory>

namespace quill::gallery {

namespace {

// An account store over the render's fakes; no request leaves the process
// (the page's catalogue refresh fails at once and is not waited for).
class PackServices final : public QObject {
public:
    explicit PackServices(GalleryFixture &fixture)
        : m_fixture(fixture),
          m_analytics(fixture.settings(), m_analyticsClient, [] { return BundleInfo(QJsonObject{}); }),
          m_store(fixture.settings(), fixture.clock(),
                  QuillvaneControlPlaneClient(m_transport, QUrl(QStringLiteral("https://api.quillvane.invalid")),
                                              [] { return BundleInfo(QJsonObject{}); }),
                  packStore(), m_analytics, m_urlOpener)
    {
    }

    QuillvaneAccountStore &store() { return m_store; }
    LexiconPackStore packStore()
    {
        return LexiconPackStore(m_fixture.suites(), m_fixture.clock(), m_packCache, m_configCache);
    }

private:
    GalleryFixture &m_fixture;
    test::FakeHttpTransport m_transport;
    test::RecordingAnalyticsClient m_analyticsClient;
    test::RecordingUrlOpener m_urlOpener;
    ConvertConfigCache m_configCache{ConvertConfigStore::defaultCopyText()};
    LexiconPackCache m_packCache;
    ProductAnalytics m_analytics;
    QuillvaneAccountStore m_store;
};

LexiconCatalogItem offered(const QString &packId, LexiconTextMap title, std::optional<LexiconTextMap> description,
                           qint64 price, bool unlocked, QStringList capabilities)
{
    LexiconCatalogItem item;
    item.packId = packId;
    item.title = std::move(title);
    item.description = std::move(description);
    item.priceCredits = price;
    item.unlocked = unlocked;
    item.capabilities = std::move(capabilities);
    return item;
}

// Two packs on offer (one to buy, one free) before the built-in ones.
QList<LexiconCatalogItem> catalogue()
{
    const LexiconCatalogItem legal = offered(
        QStringLiteral("pack_legal_zh"), {{u"zh"_qs, u"法律与合同术语"_qs}, {u"en"_qs, u"Legal and contract terms"_qs}},
        LexiconTextMap{{u"zh"_qs, u"合同、诉讼和公司事务中常用的中文法律术语。"_qs},
                       {u"en"_qs, u"Chinese legal terms used in contracts, litigation and corporate matters."_qs}},
        120, false, {u"prompt_glossary"_qs});
    const LexiconCatalogItem medical =
        offered(QStringLiteral("pack_medical_notes"), {{u"zh"_qs, u"医学笔记"_qs}, {u"en"_qs, u"Medical notes"_qs}},
                std::nullopt, 0, true, {u"rag_documents"_qs});
    return lexicon::mergedCatalog({legal, medical});
}

// A widget built over services of its own, which go with it.
QWidget *withServices(GalleryFixture &fixture, const std::function<QWidget *(PackServices &services)> &build)
{
    auto *services = new PackServices(fixture);
    QWidget *view = build(*services);
    services->setParent(view);
    return view;
}

// The page as it stands once shown (its catalogue refresh has failed at once,
// as offline), then put into the scenario's state.
using PageSetUp = std::function<void(QuillvaneAccountStore &store, LexiconPackStore packs)>;
QWidget *page(GalleryFixture &fixture, const PageSetUp &setUp)
{
    return withServices(fixture, [&](PackServices &services) {
        auto *view = new LanguagePacksSettingsView(services.store(), services.packStore(), fixture.copy());
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        setUp(services.store(), services.packStore());
        return view;
    });
}

// Signed in: a pack to buy, a free one to download, the built-in packs
// stored (one switched off), and the offline notice.
QWidget *grid(GalleryFixture &fixture)
{
    return page(fixture, [&](QuillvaneAccountStore &store, LexiconPackStore packs) {
        packs.setPackEnabled(lexicon::kPlatformBrandsPackId, false);
        store.setSessionEmail(u"ada@example.test"_qs);
        store.setLanguagePackCatalog(catalogue());
        store.setLanguagePackMessage(fixture.text(AccountTexts::catalogUnavailable));
        store.setLanguagePackMessageIsError(false);
    });
}

// Signed out: the pack to buy needs a session; a download tried without one
// ended with the store's error.
QWidget *gridSignedOut(GalleryFixture &fixture)
{
    return page(fixture, [&](QuillvaneAccountStore &store, LexiconPackStore) {
        store.setSessionEmail(std::nullopt);
        store.setLanguagePackCatalog(catalogue());
        store.setLanguagePackMessage(fixture.text(AccountTexts::signInFirst));
        store.setLanguagePackMessageIsError(true);
    });
}

// A purchase under way: every action button is off, switches stay.
QWidget *gridBusy(GalleryFixture &fixture)
{
    return page(fixture, [&](QuillvaneAccountStore &store, LexiconPackStore) {
        store.setSessionEmail(u"ada@example.test"_qs);
        store.setLanguagePackCatalog(catalogue());
        store.setLanguagePackMessage(std::nullopt);
        store.setLanguagePackBusyID(u"pack_legal_zh"_qs);
    });
}

QWidget *emptyCatalogue(GalleryFixture &fixture)
{
    return page(fixture, [&](QuillvaneAccountStore &store, LexiconPackStore) {
        store.setLanguagePackCatalog({});
        store.setLanguagePackMessage(std::nullopt);
    });
}

// The word list of `item`, searched for `search`.
QWidget *sheet(GalleryFixture &fixture, const LexiconCatalogItem &item, const QString &search)
{
    return withServices(fixture, [&](PackServices &services) {
        auto *view = new MacLanguagePackDetailView(item, services.packStore(), fixture.copy());
        view->findChild<QLineEdit *>(u"wordListSearch"_qs)->setText(search);
        return view;
    });
}

LexiconCatalogItem shortcutPack()
{
    const QList<LexiconCatalogItem> builtIn = lexicon::builtInCatalogItems();
    return *std::find_if(builtIn.begin(), builtIn.end(), [](const LexiconCatalogItem &item) {
        return item.packId == lexicon::kChineseBaseShortsPackId;
    });
}

QWidget *sheetSearching(GalleryFixture &fixture)
{
    return sheet(fixture, shortcutPack(), u" XIE"_qs);
}

QWidget *sheetNoResults(GalleryFixture &fixture)
{
    return sheet(fixture, shortcutPack(), u"qqq"_qs);
}

// A pack of the catalogue that is not stored here.
QWidget *sheetNotDownloaded(GalleryFixture &fixture)
{
    return sheet(fixture, catalogue().value(0), {});
}

} // namespace

QList<GalleryScenario> packScenarios()
{
    return {
        {QStringLiteral("packs.grid"), {700, 760}, grid},
        {QStringLiteral("packs.gridSignedOut"), {700, 760}, gridSignedOut},
        {QStringLiteral("packs.gridBusy"), {700, 760}, gridBusy},
        {QStringLiteral("packs.emptyCatalogue"), {700, 260}, emptyCatalogue},
        {QStringLiteral("packs.sheetSearching"), {620, 560}, sheetSearching},
        {QStringLiteral("packs.sheetNoResults"), {620, 560}, sheetNoResults},
        {QStringLiteral("packs.sheetNotDownloaded"), {620, 560}, sheetNotDownloaded},
    };
}

} // namespace quill::gallery
