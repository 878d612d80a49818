/*
 * Draws a page that says how far the setup has come and offers the next step as a card with
 * buttons. inputs() gathers the stores and the desktop's state, current() turns them into a Shown
 * snapshot, and build() keeps that snapshot in m_shown and draws from it. showsCurrentState()
 * compares a fresh snapshot with the kept one, so a new thing drawn from changing state must also
 * be put into Shown, or its changes go unnoticed. The cards' buttons lead to run(), which passes
 * each action on to the stores, the services or another section.
 */
#include "OverviewSettingsView.h"

#include "app/setup/SetupWidgets.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/FocusKeeper.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/RowFactory.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/SettingsPageHeader.h"
#include "app/shell/kit/SettingsStatusNavigationRow.h"
#include "app/shell/kit/SituationSection.h"
#include "app/shell/kit/TextStyles.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QSignalBlocker>

namespace quill {

namespace T = SetupTexts;
namespace Page = OverviewPage;

namespace {

// The Open button of the status row at `index`.
QString statusOpenButton(int index)
{
    // Kept in one place because card() names the button as the focus's next stop before build()
    // has made it. Index 0 gives statusRow0Open.
    return QStringLiteral("statusRow%1Open").arg(index);
}

} // namespace

OverviewSettingsView::OverviewSettingsView(const SettingsPageContext &context, QWidget *parent)
    : RebuildingPage(parent), m_context(context)
{
    SetupWidgets::rebuildOnChanges(this, m_context);
    rebuild();
}

Page::Inputs OverviewSettingsView::inputs() const
{
    Page::Inputs in = Page::Inputs::read(m_context.root.settings().value(), m_context.root.system(),
                                         m_context.root.accountStore(), m_context.services().settings);
    // read() is given neither the keymap nor the desktop, so these two are filled in here; the
    // page's texts and actions would otherwise rest on whatever values it left in them.
    in.capsKeyConverts = capsKeyConverts(m_context.services().keymap);
    in.keyboardSettings = MacSystemState::keyboardSettingsPlace(m_context.services().currentDesktop);
    return in;
}

void OverviewSettingsView::run(const Page::Action &action)
{
    QuillvaneSettingsView &root = m_context.root;
    const SettingsAppServices &services = m_context.services();
    switch (action.kind) {
    case Page::ActionKind::openUpdateURL:
        // The address is read anew at the click and checked before use. The dereference relies on
        // isOpenableUpdateURL() refusing an empty value; a refused address opens nothing.
        if (const std::optional<QUrl> url = root.accountStore().updateURL(); Page::isOpenableUpdateURL(url))
            services.urlOpener.open(*url);
        break;
    case Page::ActionKind::openKeyboardSettings:
        root.system().openKeyboardSettings(services.launcher, services.currentDesktop, m_context.copy());
        break;
    case Page::ActionKind::selectSection:
        root.openSection(action.section);
        break;
    case Page::ActionKind::presentConsent:
        SetupWidgets::askForConsent(m_context);
        break;
    case Page::ActionKind::signIn:
        root.accountStore().signIn();
        break;
    case Page::ActionKind::install:
        // A click while an install runs is ignored, as the input-method page's disabled button is.
        if (!root.system().isInstalling())
            root.system().install(m_context.copy());
        break;
    case Page::ActionKind::startIbus:
        root.system().startIbus(services.launcher, m_context.copy());
        break;
    case Page::ActionKind::turnOnAltReturn:
        root.settings().update([](AISettings &settings) { settings.optionReturnConversionEnabled = true; });
        break;
    case Page::ActionKind::useOwnKey:
        // The mode is stored before the section is opened, so the account section comes up with
        // settings that already say customKey.
        root.settings().update([](AISettings &settings) { settings.serviceMode = ServiceMode::customKey; });
        root.openSection(MacSettingsSection::account);
        break;
    }
}

// Builds the widget for either card. The last argument only matters for a card with a failure
// line: it says whether that line is to be announced, and the update card leaves it at no.
QWidget *OverviewSettingsView::card(const Page::Card &card, const QString &objectName, AnnouncedLabel::Announce failure)
{
    // Stays empty for a tint other than green or red, which leaves the look to the section.
    std::optional<ThemeColor> tint;
    if (card.tint == Page::Tint::green)
        tint = ThemeColor(SystemColor::green);
    else if (card.tint == Page::Tint::red)
        tint = ThemeColor(SystemColor::red);
    QList<SituationStep> progress;
    for (const auto &[title, state] : card.progress)
        progress.append({title, state});
    // Turns an optional action of the model into an optional button: without an action there is
    // none. It serves the main action and the alternative alike.
    const auto situationAction = [this](const std::optional<Page::Action> &shown) -> std::optional<SituationAction> {
        if (!shown)
            return std::nullopt;
        // The callback is a plain function with no Qt receiver to cut it off, so it has to check
        // for itself that the view still exists.
        QPointer<OverviewSettingsView> self(this);
        // The action is copied into the callback. The card it comes from lies in m_shown, which
        // the next build() overwrites, so a reference could dangle.
        return SituationAction{shown->title, shown->prominent,
                               [self, run = *shown] {
                                   if (self)
                                       self->run(run);
                               },
                               shown->enabled};
    };
    auto *section = new SituationSection(card.eyebrow, tint, card.title, card.message, progress,
                                         situationAction(card.action), situationAction(card.alternative));
    section->setObjectName(objectName);
    if (card.showsIbusStartCommand)
        section->addFooter(SetupWidgets::ibusStartCommand(m_context.copy()));
    if (card.failure) {
        QLabel *line = makeAnnouncement(*card.failure, TextStyles::font(TextStyle::callout), SystemColor::red, failure);
        line->setObjectName(QStringLiteral("launchFailure"));
        section->addFooter(line);
    }
    // A card whose step is done (IBus started) has no button: the status
    // rows below follow it.
    if (auto *button = section->findChild<QWidget *>(QStringLiteral("situationAction")))
        FocusKeeper::setSuccessor(button, statusOpenButton(0));
    return section;
}

// Reads the model and makes no widgets, which is why it can be used for a comparison as well as
// for a drawing.
OverviewSettingsView::Shown OverviewSettingsView::current() const
{
    const MacCopy copy = m_context.copy();
    const Page::Inputs in = inputs();
    const QLocale locale;
    Shown shown;
    // The headings and labels made in build() are not in the snapshot. This flag stands for them,
    // so that a change of language counts as a change even where the cards and rows would not show
    // it.
    shown.chinese = copy.isChinese();
    shown.languageRaw = m_context.root.interfaceLanguageRaw().value();
    if (in.isUpdateAvailable)
        shown.update = Page::updateCard(in, copy);
    // Left empty while the account loads; build() takes the empty value as the sign to draw the
    // progress bar in the card's place.
    if (!Page::isLoadingAccount(in))
        shown.situation = Page::situationCard(in, m_context.services().settings, copy, locale);
    shown.status = Page::statusRows(in, copy, locale);
    return shown;
}

bool OverviewSettingsView::showsCurrentState() const
{
    return current() == m_shown;
}

SettingsPage *OverviewSettingsView::build()
{
    const MacCopy copy = m_context.copy();
    // Stored before any widget is made, and the state drawn below is taken from it, so that the
    // later comparison is with what is really on the screen.
    m_shown = current();
    // Its own header below, with the application's icon, name and tagline.
    auto *page = new SettingsPage;

    // The application's header.
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 24, 0, 12);
    headerLayout->setSpacing(16);
    headerLayout->addWidget(SetupWidgets::appIcon(64));
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(makeLabel(QStringLiteral("Quillvane"), TextStyles::font(TextStyle::largeTitle, QFont::DemiBold),
                               BrandColor::textPrimary));
    names->addWidget(makeLabel(copy.text(T::productTagline), TextStyles::font(TextStyle::body), BrandColor::textSecondary,
                               TextWrap::wrap));
    headerLayout->addLayout(names, 1);
    page->addGroup(header);

    if (m_shown.update)
        page->addGroup(card(*m_shown.update, QStringLiteral("updateCard")));

    // Told of each drawing, also of one that has no card or no failure, so it stands before the
    // branch. Inside the card's branch it would miss the drawings made while the account loads.
    const AnnouncedLabel::Announce failure = m_failure.drawn(m_shown.situation ? m_shown.situation->failure : std::nullopt);
    if (!m_shown.situation) {
        auto *loading = new FormSection;
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("accountLoadingRow"));
        auto *layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        auto *bar = new QProgressBar;
        // A range from 0 to 0 makes Qt show a bar that is busy without an amount, as the time left
        // is not known.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        layout->addWidget(bar);
        layout->addWidget(makeLabel(copy.text(T::loadingAccount), TextStyles::font(TextStyle::callout), BrandColor::textSecondary));
        loading->addRow(row);
        page->addGroup(loading);
    } else {
        page->addGroup(card(*m_shown.situation, QStringLiteral("situationCard"), failure));
    }

    auto *status = new FormSection(copy.text(T::statusHeader));
    int index = 0;
    for (const Page::StatusRow &row : m_shown.status) {
        // Copied out of the row for the callback, because row refers into m_shown and that list is
        // replaced by the next build().
        const MacSettingsSection section = row.section;
        QPointer<OverviewSettingsView> self(this);
        const QString openName = copy.text(T::openSection).arg(copy.sectionTitle(section));
        auto *widget = new SettingsStatusNavigationRow(row.title, row.detail, row.isOK, copy.text(T::open), openName,
                                                       [self, section] {
                                                           if (self)
                                                               self->m_context.root.openSection(section);
                                                       });
        widget->setObjectName(QStringLiteral("statusRow%1").arg(index));
        // The index goes up here, at its last use, so the row and its button share a number:
        // statusRow0 with statusRow0Open, then statusRow1 with statusRow1Open.
        widget->openButton()->setObjectName(statusOpenButton(index++));
        status->addRow(widget);
    }
    page->addGroup(status);

    auto *interface = new FormSection(copy.text(T::interfaceHeader), copy.text(T::interfaceFooter));
    // The second value of each pair is what gets stored, so changing one would orphan settings
    // already saved. The two languages are named in themselves, not translated, so that readers
    // can find their own whatever the page's language.
    const QList<std::pair<QString, QVariant>> options{
        {copy.text(T::systemDefault), QStringLiteral("system")},
        {QStringLiteral("English"), QStringLiteral("english")},
        {QStringLiteral("简体中文"), QStringLiteral("simplifiedChinese")},
    };
    auto [languageRow, combo] = RowFactory::choice(QStringLiteral("languageCombo"), copy.text(T::displayLanguage), options);
    {
        // Keeps the combo silent while the stored choice is put in, so drawing the page is not
        // taken for a choice by the user.
        const QSignalBlocker quiet(combo);
        // findData() gives -1 for a stored value that is not in the list, and the picker then
        // shows entry 0, the system default, without changing what is stored. With
        // simplifiedChinese it gives 2.
        const int chosen = combo->findData(m_shown.languageRaw);
        combo->setCurrentIndex(chosen < 0 ? 0 : chosen);
    }
    // Qt sends activated for a choice made by the user, not for an index set by code, so only real
    // choices reach the stored language.
    QObject::connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        m_context.root.interfaceLanguageRaw().set(combo->itemData(index).toString());
    });
    interface->addRow(languageRow);
    page->addGroup(interface);
    return page;
}

} // namespace quill
