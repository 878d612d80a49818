/*
 * Drives the account page, its provider and model sheets and the plan row layout the way a user
 * would, then reads the outcome back from the settings binding, the store or the widgets. The page
 * tests share a fixture that builds the page on first use over the binding and store inherited
 * from AccountPageTest. Its lookup redraws the page before it searches, so a pointer from one
 * lookup may name a replaced widget after the next. Replaced widgets and closed sheets go with
 * Qt's deferred deletes, which many tests therefore send by hand before they look again. The
 * layout tests at the end need no page.
 */
#include "app/account/AccountCreditsSettingsView.h"
#include "app/account/EqualHeightPlanRow.h"
#include "app/account/MacBYOKPickerViews.h"
#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/PlainButton.h"
#include "tests/app/account/AccountPageFixture.h"
#include "tests/support/app/WidgetTestApplication.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace quill::test {
namespace {

const MacCopy kEnglish(MacInterfaceLanguage::english, {});

// Returns a fresh value on each call, so tests use it both to fill the binding and as the
// untouched baseline to compare against afterwards.
AISettings openRouterKey()
{
    AISettings settings;
    settings.serviceMode = ServiceMode::customKey;
    // The settings hold the provider as its raw string, so later checks compare with text such as
    // openAICompatible.
    settings.byokProviderID = rawValue(BYOKProvider::openRouter);
    settings.baseURL = "https://or.test/api/v1";
    // This id is in none of the mock lists, so a choice from them shows as a change, and a search
    // that chooses nothing must leave a/b in place.
    settings.model = "a/b";
    settings.apiKey = "sk-or-key";
    return settings;
}

// Made before the fixture's members, some of which would otherwise make a
// core application first.
struct WidgetApplicationFirst {
    WidgetApplicationFirst() { widgetApplication(); }
};

// Bases are constructed in the order listed, so WidgetApplicationFirst must stay ahead of
// AccountPageTest; swapped, the fixture's members would be made before the widget application.
class AccountPageViewTest : private WidgetApplicationFirst, public AccountPageTest {
protected:
    // Builds the page on the first call and returns the same one after that. What a test puts in
    // the binding or store before that call is there when the page is made; later changes reach a
    // page that already exists.
    AccountCreditsSettingsView &view()
    {
        if (!m_view) {
            AccountPageServices services{
                AIClientServices{settings(), AINetwork{transport, clock, analytics, reporter}, refreshGate,
                                 ChatCompatibilityProfileStore::forSharedSuite(suites), packCache},
                clock, analytics, urlOpener, {}};
            // The settings callback does nothing here, so tests see a changed setting through the
            // binding.
            m_view = std::make_unique<AccountCreditsSettingsView>(binding, store(), std::move(services), kEnglish,
                                                                  [](const AISettings &) {});
        }
        return *m_view;
    }
    template<class W>
    W *find(const char *name)
    {
        // Rebuilding first makes a change to the binding or store visible without waiting for the
        // event loop. A null result means no widget of that type and name is on the page, which
        // tests use to prove that a section is absent. Code that measures a finished layout calls
        // findChild on the page directly, because another rebuild would replace the widgets being
        // measured.
        view().rebuild();
        return view().findChild<W *>(QString::fromLatin1(name));
    }
    void TearDown() override
    {
        // The page must go before the base TearDown runs; left to the destructor, it would still
        // be alive while the fixture it was built on is taken down.
        m_view.reset();
        // Closed sheets and replaced sections go with the deferred deletes.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AccountPageTest::TearDown();
    }

private:
    std::unique_ptr<AccountCreditsSettingsView> m_view;
};

TEST_F(AccountPageViewTest, OwnKeyFieldsWriteTheSettingsAndGateTheButtons)
{
    binding.set(openRouterKey());
    ASSERT_NE(find<QLineEdit>("apiKeyField"), nullptr);
    EXPECT_EQ(find<QLineEdit>("modelField")->placeholderText(), u"provider/model"_qs);
    EXPECT_TRUE(find<QPushButton>("checkConnectionButton")->isEnabled());

    QLineEdit *model = find<QLineEdit>("modelField");
    model->setText("x/y");
    // Setting the text from code does not raise editingFinished, which Qt sends on Return or on
    // loss of focus, so the test emits it.
    emit model->editingFinished();
    EXPECT_EQ(binding.value().model, u"x/y"_qs);

    find<QPushButton>("replaceKeyButton")->click();
    EXPECT_EQ(binding.value().apiKey, QString());
    // Without a key there is nothing to check the connection or fetch the list with, so both
    // buttons are disabled, and the replace button leaves the page.
    EXPECT_FALSE(find<QPushButton>("checkConnectionButton")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("modelListButton")->isEnabled());
    EXPECT_EQ(find<QPushButton>("replaceKeyButton"), nullptr);
}

// Replace empties the key and leaves the keyboard in the emptied field,
// ready for the new key; and the page's controls carry their labels'
// names for a screen reader, in both languages.
TEST_F(AccountPageViewTest, ReplaceLeavesTheKeyboardInTheEmptiedKeyField)
{
    binding.set(openRouterKey());
    view().show();
    view().activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    find<QPushButton>("replaceKeyButton")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletes queued. Sending them here means replaced widgets are
    // really gone before the focus is read, so the focus cannot rest on one of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(binding.value().apiKey, QString());
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"apiKeyField"_qs);
}

TEST_F(AccountPageViewTest, OwnKeyControlsAreNamedByTheirLabels)
{
    binding.set(openRouterKey());
    struct Case {
        MacInterfaceLanguage language;
        QString model, change, chooseModel;
    };
    for (const Case &c : {Case{MacInterfaceLanguage::english, u"Model"_qs, u"Change Provider: OpenRouter"_qs, u"Choose Model"_qs},
                          Case{MacInterfaceLanguage::simplifiedChinese, u"模型"_qs, u"更改服务商：OpenRouter"_qs, u"选择模型"_qs}}) {
        // The page is kept between the two cases, so the second also shows that a page already
        // built renames its controls when the copy changes.
        view().setCopy(MacCopy(c.language, {}));
        // Asks the accessibility interface, as a screen reader does, so a name that Qt derives
        // from a label counts as well as one set directly. A missing interface yields an empty
        // string, which fails the comparison without a crash.
        const auto spoken = [this](const char *name) {
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(find<QWidget>(name));
            return interface ? interface->text(QAccessible::Name) : QString();
        };
        // These two names are the same in both languages and so stand outside the case table.
        EXPECT_EQ(spoken("baseURLField"), u"Base URL"_qs);
        EXPECT_EQ(spoken("apiKeyField"), u"API Key"_qs);
        EXPECT_EQ(spoken("modelField"), c.model);
        EXPECT_EQ(spoken("providerRow"), c.change);
        EXPECT_EQ(spoken("modelListButton"), c.chooseModel);
    }
}

// In the model sheet, Return in the search chooses what it shows first (the
// id typed exactly, else the first row, else the id typed itself where the
// provider takes ids it does not list); where nothing is shown the sheet
// stays open and says so. Down goes on from the search into the list, Up
// comes back.
TEST_F(AccountPageViewTest, TheModelSheetsSearchChoosesByReturnAndLeadsIntoTheListByDown)
{
    binding.set(openRouterKey());
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Counts calls of the picker's dismiss callback over all cases, so each case compares with the
    // count taken just before its keys.
    int dismissed = 0;
    const auto present = [&](BYOKProvider provider) {
        // The longer id mock-large-2 comes before mock-large on purpose: typing mock-large matches
        // both, and only the rule that an exact id wins picks the second row.
        auto *content = new MacBYOKModelPickerView(binding, provider,
                                                   {u"mock-large-2"_qs, u"mock-large"_qs, u"mock-small"_qs}, {}, kEnglish,
                                                   [&dismissed] { ++dismissed; });
        Sheet *sheet = Sheet::present(&window, content, u"Models"_qs, MacBYOKModelPickerView::kSize);
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        return sheet;
    };
    struct Case {
        BYOKProvider provider;
        QString typed;
        QString chosen; // empty: nothing chosen, the sheet stays
    };
    // In turn: an exact id beats the row above it; SMALL finds mock-small, so case is ignored; zzz
    // matches nothing and this provider takes no unlisted id; mock-l takes the first row even
    // though the provider would accept it as typed; my-own-model matches no row and is taken as it
    // stands; and the ark id is stored without the spaces around it.
    for (const Case &c : {Case{BYOKProvider::openRouter, u"mock-large"_qs, u"mock-large"_qs},
                          Case{BYOKProvider::openRouter, u"SMALL"_qs, u"mock-small"_qs},
                          Case{BYOKProvider::openRouter, u"zzz"_qs, {}},
                          Case{BYOKProvider::openAICompatible, u"mock-l"_qs, u"mock-large-2"_qs},
                          Case{BYOKProvider::openAICompatible, u"my-own-model"_qs, u"my-own-model"_qs},
                          Case{BYOKProvider::ark, u" ep-20250101 "_qs, u"ep-20250101"_qs}}) {
        SCOPED_TRACE(rawValue(c.provider).toStdString() + " " + c.typed.toStdString());
        // Puts a/b back, so a choice made in the previous case cannot pass for this one's.
        binding.set(openRouterKey());
        // QPointer turns null if the sheet is deleted, which is what the checks further down rely
        // on.
        QPointer<Sheet> sheet = present(c.provider);
        const int before = dismissed;
        // The keys go to whatever holds the focus, so this also proves that the sheet opens with
        // the keyboard in its search field.
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        if (c.chosen.isEmpty()) {
            EXPECT_EQ(binding.value().model, openRouterKey().model);
            EXPECT_EQ(dismissed, before);
            ASSERT_TRUE(sheet && sheet->isVisible());
            QCoreApplication::processEvents(); // the rows drawn anew show on the next turn
            auto *none = sheet->findChild<QLabel *>(u"noMatchingModels"_qs);
            ASSERT_NE(none, nullptr);
            EXPECT_TRUE(none->isVisible());
            EXPECT_EQ(none->text(), u"No matching models"_qs);
        } else {
            EXPECT_EQ(binding.value().model, c.chosen);
            // Exactly one dismissal belongs to each choice; a second call would show here.
            EXPECT_EQ(dismissed, before + 1);
        }
        // The dismiss callback above only counts, so the sheet may still be open; it is closed and
        // deleted here to keep the focus clear for the next case.
        if (sheet)
            sheet->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPointer<Sheet> sheet = present(BYOKProvider::openRouter);
    // All three ids contain mock, so the rows stand in list order. Two Downs go from the search to
    // mock-large-2 and on to mock-large, and two Ups return by the same steps to the search field.
    QTest::keyClicks(QApplication::focusWidget(), u"mock"_qs);
    const auto focusedName = [] { return QApplication::focusWidget()->objectName().toStdString(); };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedName(), "model-mock-large-2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(focusedName(), "model-mock-large");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(focusedName(), "modelSearchField");
    sheet->close();
}

// The row that takes the typed id is an action, not a listed model: it is
// drawn with a button's outlined face where a listed row shows nothing at
// its edge.
TEST_F(AccountPageViewTest, TheTypedModelRowLooksLikeAButtonToPress)
{
    // With this provider, mock gives two rows: the listed mock-large that it matches, and one for
    // the typed id itself.
    MacBYOKModelPickerView sheet(binding, BYOKProvider::openAICompatible, {u"mock-large"_qs}, {}, kEnglish, [] {});
    sheet.show();
    sheet.findChild<QLineEdit *>(u"modelSearchField"_qs)->setText(u"mock"_qs);
    // Typing draws the rows anew; the old ones are deleted here so that the lookups below cannot
    // return them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *listed = sheet.findChild<QPushButton *>(u"model-mock-large"_qs);
    auto *typed = sheet.findChild<QPushButton *>(u"model-mock"_qs);
    ASSERT_TRUE(listed && typed);
    EXPECT_EQ(typed->accessibleName(), u"Use “mock”"_qs);
    // Reads the pixel at the far left, halfway down, where an outlined face has its border and a
    // plain row only its background.
    const auto leftEdge = [](QWidget *row) {
        const QImage image = row->grab().toImage();
        return image.pixelColor(0, image.height() / 2);
    };
    const QColor background = leftEdge(listed);
    const QColor edge = leftEdge(typed);
    // Sums the absolute differences of the four channels, from 0 to 1020. The bar of 30 asks for a
    // visible edge: a difference of 10 in each of red, green and blue makes exactly 30 and still
    // fails.
    const int difference = std::abs(edge.red() - background.red()) + std::abs(edge.green() - background.green())
                           + std::abs(edge.blue() - background.blue()) + std::abs(edge.alpha() - background.alpha());
    EXPECT_GT(difference, 30) << edge.name(QColor::HexArgb).toStdString() << " on "
                              << background.name(QColor::HexArgb).toStdString();
}

// As filed: the OpenAI-compatible provider's sheet, opened by its button
// over the provider's list, takes an id it does not list into Model.
TEST_F(AccountPageViewTest, AnUnlistedModelIDTypedInTheSheetBecomesTheModel)
{
    AISettings compatible = ownKey(BYOKProvider::openAICompatible, modelsBase("/a"));
    // Starts with no model, so the id found at the end can only have come from the sheet.
    compatible.model.clear();
    binding.set(compatible);
    view().show();
    QTest::mouseClick(find<QPushButton>("modelListButton"), Qt::LeftButton);
    // The sheet need not be up when the click returns, so the test waits until the page reports
    // one.
    settle([this] { return view().sheet() != nullptr; });
    ASSERT_NE(view().sheet(), nullptr);
    // Asks the sheet for its own focus child, which Qt keeps whether or not the window is active.
    QTest::keyClicks(view().sheet()->focusWidget(), u"my-own-model"_qs);
    QTest::keyClick(view().sheet()->focusWidget(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);
    EXPECT_EQ(binding.value().model, u"my-own-model"_qs);
    // The lookup redraws the page, so the field shows what was stored and not leftover text.
    EXPECT_EQ(find<QLineEdit>("modelField")->text(), u"my-own-model"_qs);
}

// The list is "Other Provider Models" only below Ark's presets.
TEST_F(AccountPageViewTest, TheModelListIsHeadedOtherOnlyBelowThePresets)
{
    const QList<ModelPreset> arkPresets = BYOKProviders::modelPresets(BYOKProvider::ark);
    struct Case {
        BYOKProvider provider;
        QList<ModelPreset> presets;
        QStringList headings;
    };
    for (const Case &c : {Case{BYOKProvider::openRouter, {}, {u"Provider Models"_qs}},
                          Case{BYOKProvider::ark, arkPresets, {u"Preset Models"_qs, u"Other Provider Models"_qs}}}) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        // One id outside the presets keeps the provider's own group from being empty; the presets'
        // ids are added so that Ark's list holds both kinds.
        QStringList models{u"vendor/model-a"_qs};
        for (const ModelPreset &preset : c.presets)
            models.append(preset.model);
        MacBYOKModelPickerView sheet(binding, c.provider, models, c.presets, kEnglish, [] {});
        QStringList headings;
        for (const QLabel *label : sheet.findChildren<QLabel *>()) {
            // Headings are picked out by their English ending and compared in order, so the
            // presets must come first.
            if (label->text().endsWith(u"Models"_qs))
                headings.append(label->text());
        }
        EXPECT_EQ(headings, c.headings);
    }
}

// The own-key fields start at one edge, and Ark's prefilled Base URL shows whole.
TEST_F(AccountPageViewTest, TheOwnKeyFieldsLineUpAndTheBaseURLFits)
{
    AISettings ark = openRouterKey();
    ark.switchProvider(BYOKProvider::ark);
    ark.apiKey = u"ark-key"_qs;
    binding.set(ark);
    view().resize(700, 760);
    view().show();
    auto *url = find<QLineEdit>("baseURLField");
    ASSERT_NE(url, nullptr);
    QCoreApplication::processEvents();
    // Positions are mapped to the page because the fields may sit in different containers. The
    // direct findChild avoids a rebuild, which would discard the layout just made.
    const auto left = [this](const char *name) {
        return view().findChild<QWidget *>(QString::fromLatin1(name))->mapTo(&view(), QPoint()).x();
    };
    // Guards the two comparisons below: fields not yet laid out could all sit at 0 and would then
    // seem to line up.
    EXPECT_GT(left("baseURLField"), 0);
    EXPECT_EQ(left("apiKeyField"), left("baseURLField"));
    EXPECT_EQ(left("modelField"), left("baseURLField"));
    EXPECT_EQ(url->text(), u"https://ark.cn-beijing.volces.com/api/v3"_qs);
    // The text, the field's frame and its inner margins.
    EXPECT_LT(url->fontMetrics().horizontalAdvance(url->text()) + 12, url->width());
}

TEST_F(AccountPageViewTest, TheManagedSectionsFollowTheSession)
{
    store().setSessionEmail(std::nullopt);
    store().setDeviceSignInCode(u"WDJB-MJHT"_qs);
    ASSERT_NE(find<QLabel>("deviceCodeLine"), nullptr);
    EXPECT_EQ(find<QLabel>("deviceCodeLine")->text(), u"After signing in, confirm code WDJB-MJHT in your browser"_qs);
    // While signed out, the page shows no balance.
    EXPECT_EQ(find<QLabel>("balanceText"), nullptr);

    store().setSessionEmail(u"ada@example.test"_qs);
    store().setWallet(QuillvaneWalletSummary{.ledgerRevision = 1, .balanceCredits = 14000});
    // Credits are grouped by thousands, 14000 becoming 14,000, and the avatar takes the email's
    // first letter in upper case, ada giving A.
    EXPECT_EQ(find<QLabel>("balanceText")->text(), u"14,000"_qs);
    EXPECT_EQ(find<QLabel>("avatarLetter")->text(), u"A"_qs);
    EXPECT_EQ(find<QPushButton>("signOutButton"), nullptr) << "collapsed";
    // The header click unfolds the account section, and that state has to outlive the rebuild made
    // by the next lookup.
    find<QPushButton>("accountHeader")->click();
    EXPECT_NE(find<QPushButton>("signOutButton"), nullptr);
    EXPECT_EQ(find<QWidget>("credentialProgress"), nullptr);
    store().setOperation(QuillvaneAccountOperation::refreshingAccess);
    EXPECT_NE(find<QWidget>("credentialProgress"), nullptr) << "progress in place of the dot";
    store().setOperation(std::nullopt);

    find<QAbstractButton>("ownKeySourceButton")->click();
    EXPECT_EQ(binding.value().serviceMode, ServiceMode::customKey);
    EXPECT_NE(find<QLineEdit>("baseURLField"), nullptr);
}

TEST_F(AccountPageViewTest, AVeryLongEmailKeepsBothEndsOnOneLine)
{
    // 163 characters, far too long for a page 700 wide, so the label has to shorten it in the
    // middle and keep the full address in its tooltip.
    const QString email = QString(u'a').repeated(150) + u"@example.test"_qs;
    store().setSessionEmail(email);
    store().setWallet(QuillvaneWalletSummary{.ledgerRevision = 1, .balanceCredits = 10});
    view().resize(700, 900);
    view().show();
    auto *label = find<QLabel>("accountEmail");
    ASSERT_NE(label, nullptr);
    // The shortened text depends on the label's final width, so the layout has to run before it is
    // read.
    QApplication::processEvents();
    EXPECT_LE(label->geometry().right(), view().width());
    EXPECT_TRUE(label->text().startsWith(u"aaa"_qs));
    EXPECT_TRUE(label->text().endsWith(u"example.test"_qs));
    EXPECT_TRUE(label->text().contains(u'\u2026'));
    EXPECT_EQ(label->toolTip(), email);
}

// Escape rejects a dialog and Return clicks its default button (Qt's own
// keys, not sent here: a key event made in a test leaves Qt an input device
// it cannot delete at exit).
TEST_F(AccountPageViewTest, EscapeClosesTheProviderSheetAndReturnTheModelSheetWithoutAChoice)
{
    binding.set(openRouterKey());
    view().show();
    view().model().setPresentedSheet(MacServiceSheet::providers);
    ASSERT_NE(view().sheet(), nullptr);
    // Stands for Escape, which makes a QDialog call reject().
    view().sheet()->reject();
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);

    view().model().setPresentedSheet(MacServiceSheet::models);
    auto *models = dynamic_cast<MacBYOKModelPickerView *>(view().sheet()->content());
    ASSERT_NE(models, nullptr);
    // Leaves text in the search on purpose: Done must close the sheet without taking that text as
    // a model.
    models->searchField()->setText("c/");
    auto *done = models->findChild<QPushButton *>("doneButton");
    // Being the default button is what makes Return click it, so this check together with the
    // click below stands for the key.
    ASSERT_TRUE(done && done->isDefault());
    done->click();
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);
    EXPECT_EQ(binding.value(), openRouterKey()) << "neither key chooses anything";

    // A row's click chooses and closes.
    view().model().setPresentedSheet(MacServiceSheet::models);
    models = dynamic_cast<MacBYOKModelPickerView *>(view().sheet()->content());
    models->searchField()->setText("a/");
    QPushButton *row = models->findChild<QPushButton *>("model-a/b");
    ASSERT_NE(row, nullptr);
    row->click();
    EXPECT_EQ(binding.value().model, u"a/b"_qs);
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);
}

// The provider sheet starts on the provider in use, shown as such; Tab
// reaches no other provider, so choosing one takes a move to it first.
TEST_F(AccountPageViewTest, TheProviderSheetStartsOnTheProviderInUseAndChoosesOnlyAfterAMove)
{
    binding.set(openRouterKey());
    view().show();
    view().model().setPresentedSheet(MacServiceSheet::providers);
    Sheet *sheet = view().sheet();
    ASSERT_NE(sheet, nullptr);
    // The widget focused on opening must be the row of the provider in use, which the name and the
    // current mark then confirm.
    auto *current = dynamic_cast<PlainButton *>(sheet->focusWidget());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->objectName(), u"provider-openRouter"_qs);
    EXPECT_TRUE(current->isCurrent());
    for (const char *other : {"provider-ark", "provider-openAICompatible"}) {
        auto *row = sheet->findChild<PlainButton *>(QString::fromLatin1(other));
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->isCurrent()) << other;
        // Only the row in use is a Tab stop; the others are reached with the arrow keys, so
        // tabbing through the sheet cannot land on a different provider.
        EXPECT_FALSE(row->focusPolicy() & Qt::TabFocus) << other;
    }

    QTest::keyClick(current, Qt::Key_Space);
    EXPECT_EQ(binding.value(), openRouterKey()) << "the provider in use again: nothing changes";
    // The sheet is presented again after the choice, and its pointer is fetched anew because the
    // earlier one belongs to the previous presentation.
    view().model().setPresentedSheet(MacServiceSheet::providers);
    sheet = view().sheet();
    // Down moves the focus only; the provider changes with the Space that follows.
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Down);
    ASSERT_NE(sheet->focusWidget(), nullptr);
    EXPECT_EQ(sheet->focusWidget()->objectName(), u"provider-openAICompatible"_qs);
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Space);
    EXPECT_EQ(binding.value().byokProviderID, u"openAICompatible"_qs);
}

// The sheets by keyboard alone: Return chooses a provider as Space does,
// the model sheet takes what is typed into its search, and closing either
// sheet, by a choice or by Escape, gives the keyboard back to the control
// that opened it, though the page was drawn anew meanwhile.
TEST_F(AccountPageViewTest, TheSheetsWorkByKeyboardAndGiveTheFocusBack)
{
    binding.set(openRouterKey());
    view().show();
    const auto focusedName = [this] {
        QWidget *focused = view().focusWidget();
        return focused ? focused->objectName().toStdString() : std::string();
    };
    // Hides the fixture's settle, which waits for a condition. This one runs a single round of
    // events and then the deferred deletes, so that the redraw and the return of the focus are
    // finished before the checks.
    const auto settle = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // The row has to hold the focus before the sheet opens, since that is the control the focus
    // must come back to.
    find<PlainButton>("providerRow")->setFocus();
    QTest::keyClick(view().focusWidget(), Qt::Key_Space);
    Sheet *sheet = view().sheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);
    EXPECT_EQ(focusedName(), "providerRow");

    QTest::keyClick(view().focusWidget(), Qt::Key_Return);
    sheet = view().sheet();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Down);
    QTest::keyClick(sheet->focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(binding.value().byokProviderID, u"openAICompatible"_qs);
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);
    EXPECT_EQ(focusedName(), "providerRow");

    binding.set(openRouterKey());
    settle();
    // The sheet is opened through the model and not by a click, so the page has to find the
    // control to return to from where the focus stood.
    find<QWidget>("modelListButton")->setFocus();
    view().model().setPresentedSheet(MacServiceSheet::models);
    auto *models = dynamic_cast<MacBYOKModelPickerView *>(view().sheet()->content());
    ASSERT_NE(models, nullptr);
    EXPECT_EQ(view().sheet()->focusWidget(), models->searchField());
    QTest::keyClicks(view().sheet()->focusWidget(), u"a/"_qs);
    EXPECT_EQ(models->searchField()->text(), u"a/"_qs);
    QPushButton *row = models->findChild<QPushButton *>("model-a/b");
    ASSERT_NE(row, nullptr);
    // Return is pressed on the row itself here, not in the search field, whose own handling of
    // Return has a separate test.
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    settle();
    EXPECT_EQ(binding.value().model, u"a/b"_qs);
    EXPECT_EQ(view().model().presentedSheet(), std::nullopt);
    EXPECT_EQ(focusedName(), "modelListButton");
}

// The store's message is the outcome of what the user did here on the
// account road: shown under Sign In once it was pressed, never one the store
// held before (a start-up that reached no service) nor one of a flow started
// elsewhere (the guide's Sign In), never beside an own key; switching to an
// own key ends it.
TEST_F(AccountPageViewTest, TheStoresMessageIsTheOutcomeOfAPressOnTheAccountRoad)
{
    store().setSessionEmail(std::nullopt);
    // Builds the page before the start-up, so it is present when the store's message arrives and
    // must still not show it.
    view();
    // One refusal serves both kinds of request; failNext is called again before each press or
    // sign-in that is meant to fail.
    const ScriptedAnswer refused = ScriptedAnswer::json(503, R"({"code":"busy"})");
    controlPlane.failNext("GET", "/v1/client-policy", refused);
    drive(store().bootstrap());
    ASSERT_TRUE(store().message().has_value());
    EXPECT_EQ(find<QLabel>("storeMessage"), nullptr) << "the start-up's";

    controlPlane.failNext("POST", "/api/auth/device/code", refused);
    find<QPushButton>("signInButton")->click();
    // The sign-in goes on after the click returns, so the test waits until the store is no longer
    // busy before it looks for a message.
    settle([&] { return !store().isBusy(); });
    // In the sign-in's own card, under its button, not below the plans.
    QWidget *card = find<QPushButton>("signInButton")->parentWidget();
    // Searches directly, since find() would rebuild the page and leave the card pointer above on a
    // replaced button's parent.
    auto *message = view().findChild<QLabel *>(u"storeMessage"_qs);
    ASSERT_NE(message, nullptr) << "the press's";
    // Climbs from the button to the nearest BrandCard, so containers between the two do not
    // matter; reaching the top without one leaves null, which the assertion below reports.
    while (card && !dynamic_cast<BrandCard *>(card))
        card = card->parentWidget();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isAncestorOf(message)) << "beside the sign-in it came from";

    controlPlane.failNext("POST", "/api/auth/device/code", refused);
    // Starts the flow on the store without the page's button. The earlier press must not lay claim
    // to this later message.
    store().signIn();
    settle([&] { return !store().isBusy(); });
    EXPECT_EQ(find<QLabel>("storeMessage"), nullptr) << "another's sign-in";

    controlPlane.failNext("POST", "/api/auth/device/code", refused);
    find<QPushButton>("signInButton")->click();
    settle([&] { return !store().isBusy(); });
    ASSERT_NE(find<QLabel>("storeMessage"), nullptr);
    find<QAbstractButton>("ownKeySourceButton")->click();
    EXPECT_EQ(find<QLabel>("storeMessage"), nullptr);
    // The switch clears the message in the store itself, beyond hiding the label.
    EXPECT_EQ(store().message(), std::nullopt);
    store().setMessage(u"late"_qs);
    EXPECT_EQ(find<QLabel>("storeMessage"), nullptr) << "a message arriving on the own-key road";
}

// The provider's blurb takes the row's width, beside "Change", on one line.
TEST_F(AccountPageViewTest, TheProviderBlurbRunsAlongTheRow)
{
    binding.set(openRouterKey());
    view().resize(680, 900);
    view().show();
    // The rebuild comes before the events and the lookup after them, so the label measured is one
    // that has been laid out.
    view().rebuild();
    QApplication::processEvents();
    auto *blurb = view().findChild<QLabel *>(QStringLiteral("providerBlurb"));
    ASSERT_NE(blurb, nullptr);
    EXPECT_EQ(blurb->text(), u"Use multiple models with one key"_qs);
    // The label must be at least as wide as its text, and its height may exceed one line by 2
    // pixels at most, so a wrapped second line fails.
    EXPECT_GE(blurb->width(), blurb->fontMetrics().horizontalAdvance(blurb->text()));
    EXPECT_LE(blurb->height(), blurb->fontMetrics().lineSpacing() + 2) << "one line, not a narrow column";
}

TEST(EqualHeightPlanRowTest, ColumnsShareTheWidthLessTheGaps)
{
    struct Case {
        int width, spacing, count, column;
    };
    // The gaps come off first and the rest is shared: (612 - 12) / 2 = 300, while a single column
    // has no gap and keeps all 100. A width of 10 is less than its gap of 12 and gives 0, not a
    // negative width, and a count of 0 gives 0 without a division.
    for (const Case c : {Case{612, 12, 2, 300}, Case{100, 12, 1, 100}, Case{10, 12, 2, 0}, Case{612, 12, 0, 0}})
        EXPECT_EQ(EqualHeightPlanRow::columnWidth(c.width, c.spacing, c.count), c.column)
            << c.width << " " << c.spacing << " " << c.count;
}

TEST(EqualHeightPlanRowTest, CardsGetOneWidthAndTheTallestOnesHeight)
{
    // QLabel and QWidget cannot be made without an application object, and this test has no
    // fixture to make one.
    widgetApplication();
    QWidget row;
    auto *layout = new EqualHeightPlanRow(12, &row);
    EXPECT_EQ(layout->sizeHint(), QSize(0, 0)) << "no children, no size";
    EXPECT_EQ(layout->heightForWidth(600), 0);

    auto *shortText = new QLabel(QStringLiteral("One line"));
    auto *longText = new QLabel(QString(QStringLiteral("A detail that wraps onto several lines. ")).repeated(8));
    // Word wrap makes a label's height depend on its width, which the height checks below need.
    for (QLabel *label : {shortText, longText}) {
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // Without a width: side by side at their own widths.
    EXPECT_EQ(layout->sizeHint(),
              QSize(shortText->sizeHint().width() + 12 + longText->sizeHint().width(),
                    std::max(shortText->sizeHint().height(), longText->sizeHint().height())));

    // At 612 each card is 300 wide, so the row's height is what the long text needs at 300. The
    // check against the short text proves that the two really differ.
    const int height = layout->heightForWidth(612);
    EXPECT_EQ(height, longText->heightForWidth(300));
    EXPECT_GT(height, shortText->heightForWidth(300));

    // The offset of 10, 20 shows that cards are placed from the rectangle's corner: the second
    // starts at 10 + 300 + 12 = 322, and both take the full height.
    layout->setGeometry(QRect(10, 20, 612, height));
    EXPECT_EQ(shortText->geometry(), QRect(10, 20, 300, height));
    EXPECT_EQ(longText->geometry(), QRect(322, 20, 300, height));
}

} // namespace
} // namespace quill::test
