/*
 * Draws the input method's settings page out of the system state and the stored settings, and
 * carries out what its buttons and switches ask for. The constructor signs up for rebuilds and
 * calls appear(), which refreshes the system state, decides whether the setup steps start open,
 * and has the page drawn by build(). The primary button and the uninstall answer look at the state
 * again when they run, since it may have moved on since the drawing. Whether the steps are open
 * and which errors were announced is kept in the view, not in the page's widgets, so that it
 * outlasts a redraw.
 */
#include "InputMethodSettingsView.h"

#include "app/setup/WrappingRowLayout.h"
#include "app/setup/DisclosureGroup.h"
#include "app/setup/SetupWidgets.h"
#include "app/setup/model/InputMethodPageModel.h"
#include "app/setup/model/SetupTexts.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/CommandLine.h"
#include "app/shell/kit/DataPathRow.h"
#include "app/shell/kit/FocusKeeper.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/RowFactory.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/SettingsStatusLabel.h"
#include "app/shell/kit/SetupStepRow.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quill {

namespace T = SetupTexts;
namespace Page = InputMethodPage;

namespace {

// Buttons that belong together, kept on one row.
QHBoxLayout *addButtonGroup(WrappingRowLayout *row)
{
    // The wrapping row sees this widget as a single item, so the buttons the caller adds to the
    // returned layout change lines together. The group is still empty when it joins the row; its
    // buttons may come later.
    auto *group = new QWidget;
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row's own gap, so that buttons stand equally far apart whether they share a group or
    // not.
    layout->setSpacing(row->spacing());
    row->addWidget(group);
    return layout;
}

} // namespace

InputMethodSettingsView::InputMethodSettingsView(const SettingsPageContext &context, QWidget *parent)
    : RebuildingPage(parent), m_context(context)
{
    SetupWidgets::rebuildOnChanges(this, m_context);
    // The window builds the page each time its section is shown.
    appear();
}

void InputMethodSettingsView::appear()
{
    MacSystemState &system = m_context.root.system();
    // Has to come first: both the choice of the steps' first state and the drawing read what this
    // brings up to date.
    system.refresh();
    // Runs once per view. Later rebuilds do not pass here, so steps the user has opened or closed
    // stay that way.
    m_stepsExpanded = Page::stepsExpandedOnAppear(system.installation());
    rebuild();
}

// Both the drawing and the click on the primary button ask here, so the title shown and the action
// taken are worked out for the same desktop in the same way.
KeyboardSettingsPlace InputMethodSettingsView::keyboardSettingsPlace() const
{
    return MacSystemState::keyboardSettingsPlace(m_context.services().currentDesktop);
}

void InputMethodSettingsView::runPrimaryAction()
{
    MacSystemState &system = m_context.root.system();
    // The same call that build() draws the button from, made again with the state at the click. If
    // work has begun or ended since the drawing, the action follows the present state and not the
    // title on the screen.
    const Page::PrimaryButton button =
        Page::primaryButton(system.installation(), system.work(), keyboardSettingsPlace(), m_context.copy());
    // Stops a click that lands after the state has turned the button off but before the page is
    // drawn again.
    if (!button.enabled)
        return;
    const SettingsAppServices &services = m_context.services();
    // There is no default case, so a compiler that checks switches over enums can point out an
    // action added to the model and not handled here.
    switch (button.action) {
    case Page::PrimaryAction::openKeyboardSettings:
        system.openKeyboardSettings(services.launcher, services.currentDesktop, m_context.copy());
        return;
    case Page::PrimaryAction::startIbus:
        system.startIbus(services.launcher, m_context.copy());
        return;
    case Page::PrimaryAction::install:
        system.install(m_context.copy());
        return;
    }
}

void InputMethodSettingsView::confirmUninstall()
{
    const MacCopy copy = m_context.copy();
    // The order of the buttons matters: the answer below is taken as a position in this list, 0
    // for cancel and 1 for the destructive one.
    const Alert alert{copy.text(T::uninstallTitle),
                      copy.text(T::uninstallMessage),
                      {{copy.text(T::cancel), AlertButtonRole::cancel},
                       {copy.text(T::uninstallConfirm), AlertButtonRole::destructive}}};
    // The answer comes through a callback that may run after the view is gone. The pointer is then
    // null and nothing is removed.
    QPointer<InputMethodSettingsView> self(this);
    m_context.alerts.present(alert, [self](qsizetype button) {
        // An install may have started while the alert was open, so this is asked at the answer and
        // not only when the button was drawn. The texts are fetched again too, in the language of
        // that moment.
        if (self && button == 1 && !self->m_context.root.system().isInstalling())
            self->m_context.root.system().uninstall(self->m_context.copy());
    });
}

// Makes one row for a trigger: texts, keycap and switch. The index is the number of a
// Page::Trigger value, and capsConverts must be the same for the rows of one drawing, as
// availability and locking depend on it.
QWidget *InputMethodSettingsView::triggerRow(int index, bool capsConverts)
{
    const auto trigger = Page::Trigger(index);
    const Page::ShortcutRowTexts texts = Page::shortcutRowTexts(trigger, capsConverts, m_context.copy());
    // Looked up by the trigger's number, so the order here must be that of the Page::Trigger
    // values, and a new trigger needs a name here. Index 1, for instance, gives
    // optionReturnConversionSwitch.
    static const char *const names[] = {"capsLockConversionSwitch", "optionReturnConversionSwitch",
                                        "capsLockActionMenuSwitch"};
    const AISettings &value = m_context.root.settings().value();
    // A pointer to the member that stores this trigger, which lets one row function and one
    // handler serve the different switches.
    bool AISettings::*field = Page::triggerField(trigger);

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The stretch of 1 gives the texts all spare width and pushes the keycap and the switch to the
    // trailing edge.
    layout->addWidget(SetupWidgets::titleOverDetail(texts.title, texts.detail), 1);
    layout->addWidget(SetupWidgets::keycapBadge(texts.keycap, texts.title), 0, Qt::AlignVCenter);
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(QString::fromLatin1(names[index]));
    toggle->setAccessibleName(texts.title);
    const bool unavailable = Page::isTriggerUnavailable(trigger, capsConverts);
    // An unavailable trigger is shown off even if its setting is on: true && !true gives false.
    // The stored value is left as it is and shows again once the trigger is available. This is set
    // before the signal is connected, so drawing the switch writes nothing back.
    toggle->setChecked(value.*field && !unavailable);
    toggle->setEnabled(!unavailable && !Page::isTriggerLocked(trigger, value, capsConverts));
    // The field, capsConverts and unavailable are captured as they were drawn, while the lock is
    // judged by the settings at the time of the click, which another switch may have changed
    // meanwhile.
    QObject::connect(toggle, &ToggleSwitch::toggled, this, [this, trigger, field, capsConverts, unavailable](bool on) {
        // A locked toggle cannot turn the last working convert trigger off.
        if (unavailable || (!on && Page::isTriggerLocked(trigger, m_context.root.settings().value(), capsConverts))) {
            // The switch has already moved but the setting has not; drawing the page again puts
            // the switch back to the stored value.
            scheduleRebuild();
            return;
        }
        // Only this trigger's field is written. The change goes through the settings store, not
        // through the reference read above, which is const.
        m_context.root.settings().update([field, on](AISettings &s) { s.*field = on; });
    });
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// Makes a new page from the present state on each call. What must last from one page to the next
// has to be in a member, since the widgets made here belong to this page alone.
SettingsPage *InputMethodSettingsView::build()
{
    const MacCopy copy = m_context.copy();
    MacSystemState &system = m_context.root.system();
    const SettingsAppServices &services = m_context.services();
    const InputMethodInstallationState &installation = system.installation();
    auto *page = new SettingsPage(copy.text(T::inputMethodTitle), copy.text(T::inputMethodSubtitle));

    // Installation.
    auto *install = new FormSection(copy.text(T::installationHeader));
    const Page::StatusText status = Page::installationStatusText(installation, system.work(), copy);
    // While work runs, the label takes the busy form and isOK plays no part; otherwise isOK
    // decides how the text is marked.
    auto *statusLabel = status.busy ? SettingsStatusLabel::working(status.text)
                                    : new SettingsStatusLabel(status.text, status.isOK);
    statusLabel->setObjectName(QStringLiteral("installationStatus"));
    install->addRow(RowFactory::value(copy.text(T::statusLabel), statusLabel));

    auto *buttons = new QWidget;
    // In one row from the leading edge while the page is wide enough; when
    // not, the component's two buttons go to a second row together.
    auto *buttonLayout = new WrappingRowLayout(buttons);
    QHBoxLayout *setupButtons = addButtonGroup(buttonLayout);
    // Read once and passed to the primary button, the separate keyboard button and the steps, so
    // that they speak of the same place.
    const KeyboardSettingsPlace place = keyboardSettingsPlace();
    const Page::PrimaryButton primary = Page::primaryButton(installation, system.work(), place, copy);
    auto *primaryButton = new BrandButton(primary.title, BrandButtonStyle::prominent);
    // Also the name the uninstall button hands the focus to below, so it has to be set before that
    // call reads it.
    primaryButton->setObjectName(QStringLiteral("installButton"));
    primaryButton->setEnabled(primary.enabled);
    primaryButton->setBusy(primary.busy);
    // The connection ends with the button, so redrawing the page does not pile up handlers on the
    // view.
    QObject::connect(primaryButton, &QPushButton::clicked, this, [this] { runPrimaryAction(); });
    setupButtons->addWidget(primaryButton);
    if (Page::showsKeyboardSettingsButton(installation, place)) {
        auto *keyboard = new BrandButton(Page::keyboardSettingsTitle(place, copy), BrandButtonStyle::bordered);
        keyboard->setObjectName(QStringLiteral("openKeyboardSettingsButton"));
        QObject::connect(keyboard, &QPushButton::clicked, this, [this] {
            m_context.root.system().openKeyboardSettings(m_context.services().launcher,
                                                         m_context.services().currentDesktop, m_context.copy());
        });
        setupButtons->addWidget(keyboard);
    }
    // Whether the component is there is asked of the installer's files and locations, not taken
    // from the installation state above. A running install is passed in as well, for the uninstall
    // button's enabled state.
    const Page::ComponentButtons component = Page::componentButtons(
        MacSystemState::isComponentInstalled(services.installer.files, services.installer.locations), system.isInstalling());
    if (component.shown) {
        QHBoxLayout *componentButtons = addButtonGroup(buttonLayout);
        auto *reveal = new BrandButton(copy.text(T::showComponent), BrandButtonStyle::bordered);
        reveal->setObjectName(QStringLiteral("revealComponentButton"));
        QObject::connect(reveal, &QPushButton::clicked, this, [this] {
            MacSystemState::revealInstalledComponent(m_context.services().launcher,
                                                     m_context.services().installer.locations);
        });
        componentButtons->addWidget(reveal);
        auto *uninstall = new BrandButton(copy.text(T::uninstall), BrandButtonStyle::bordered);
        uninstall->setObjectName(QStringLiteral("uninstallButton"));
        // Gone with the component, it leaves the keyboard on Install.
        FocusKeeper::setSuccessor(uninstall, primaryButton->objectName());
        uninstall->setEnabled(component.uninstallEnabled);
        QObject::connect(uninstall, &QPushButton::clicked, this, [this] { confirmUninstall(); });
        componentButtons->addWidget(uninstall);
    }
    install->addRow(buttons);
    if (Page::showsIbusStartCommand(installation))
        install->addRow(SetupWidgets::ibusStartCommand(copy));
    // The tuples hold pointers to the two members, so that drawn() works on the view's own records
    // and not on copies that end with the loop.
    for (const auto &[error, name, announced] : {std::tuple{system.installationError(), "installationError", &m_installationError},
                                                 std::tuple{system.launchFailure(), "launchFailure", &m_launchFailure}}) {
        // Called before the empty check on purpose: the record is told of drawings without an
        // error too. Placed after the check, it would not learn that an error has gone.
        const AnnouncedLabel::Announce announce = announced->drawn(error);
        if (!error)
            continue;
        QLabel *errorLabel = makeAnnouncement(*error, TextStyles::font(TextStyle::callout), SystemColor::red, announce);
        errorLabel->setObjectName(QString::fromLatin1(name));
        install->addRow(errorLabel);
    }
    page->addGroup(install);

    // Setup steps.
    auto *stepsSection = new FormSection;
    const AISettings &settings = m_context.root.settings().value();
    const Page::SetupLeft left = Page::setupLeft(system.setupSignals(settings, m_context.root.accountStore()),
                                                 system.isKeyNotStored(settings));
    // The summary is made twice, with false for the folded group and true for the open one; the
    // group changes between the two by itself, without a rebuild.
    auto *steps = new DisclosureGroup(copy.text(T::setupSteps), Page::stepsSummary(installation, false, left, copy),
                                      m_stepsExpanded);
    steps->setExpandedSubtitle(Page::stepsSummary(installation, true, left, copy));
    steps->setObjectName(QStringLiteral("setupSteps"));
    // Only remembers the state. The next build() hands it to the new group's constructor, so a
    // rebuild does not fold the steps under the reader.
    steps->onToggled = [this](bool expanded) { m_stepsExpanded = expanded; };
    for (const Page::SetupStep &step : Page::setupSteps(place, copy))
        steps->addContent(new SetupStepRow(step.number, step.title, step.detail));
    stepsSection->addRow(steps);
    page->addGroup(stepsSection);

    // Asked once per drawing, so that the three rows agree.
    const bool capsConverts = capsKeyConverts(services.keymap);
    auto *convert = new FormSection(copy.text(T::convertHeader));
    convert->addRow(triggerRow(int(Page::Trigger::capsLock), capsConverts));
    convert->addRow(triggerRow(int(Page::Trigger::optionReturn), capsConverts));
    page->addGroup(convert);

    auto *menu = new FormSection(copy.text(T::actionMenuHeader), copy.text(T::actionMenuFooter));
    menu->addRow(triggerRow(int(Page::Trigger::actionMenu), capsConverts));
    page->addGroup(menu);

    auto *conditions = new FormSection(copy.text(T::whenShortcutsWork));
    for (const Page::DataPath &path : Page::whenShortcutsWork(copy))
        conditions->addRow(new DataPathRow(path.systemImage, path.title, path.detail));
    page->addGroup(conditions);

    auto *tutorial = new FormSection(copy.text(T::tutorialHeader));
    auto *reopen = new BrandButton(copy.text(T::openTutorial), BrandButtonStyle::bordered);
    reopen->setObjectName(QStringLiteral("openTutorialButton"));
    QObject::connect(reopen, &QPushButton::clicked, this, [this] { m_context.root.reopenOnboarding(); });
    auto *tutorialRow = new QWidget;
    auto *tutorialLayout = new QHBoxLayout(tutorialRow);
    tutorialLayout->setContentsMargins(0, 0, 0, 0);
    tutorialLayout->addWidget(reopen);
    // Takes the rest of the row, so the button keeps its own width at the leading edge.
    tutorialLayout->addStretch();
    tutorial->addRow(tutorialRow);
    page->addGroup(tutorial);
    return page;
}

} // namespace quill
