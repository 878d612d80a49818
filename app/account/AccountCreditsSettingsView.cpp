/*
 * Draws the account and credits settings page from the state of an AccountCreditsPageModel and
 * sends clicks and typed text back to that model. Its `changed` signal leads through
 * scheduleRebuild(), which folds several changes into one, to rebuild(): this makes a new body out
 * of the section builders, swaps it for the old one and passes the keyboard over. While a line
 * edit in the body has the focus, the body stays and showLiveState() updates parts of it in place.
 * The builders, showLiveState() and FocusKeeper find widgets by object name, so a name changed in
 * one place must be changed in the others. Sheets and the delete alert stand apart from the body
 * and follow their own model signals.
 */
#include "AccountCreditsSettingsView.h"

#include "app/account/EqualHeightPlanRow.h"
#include "app/account/MacBYOKPickerViews.h"
#include "app/account/model/AccountTexts.h"
#include "app/shell/kit/ActivityIndicator.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandCard.h"
#include "app/shell/kit/BrandChip.h"
#include "app/shell/kit/BrandFootnote.h"
#include "app/shell/kit/BrandGroupLabel.h"
#include "app/shell/kit/BrandRow.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/ChoiceComboBox.h"
#include "app/shell/kit/FocusKeeper.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/PlainButton.h"
#include "app/shell/kit/SegmentedControl.h"
#include "app/shell/kit/SettingsPageHeader.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"
#include "app/shell/model/WebLinks.h"
#include "shared/engine/ChatCompatibilityProfileStore.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quill {

namespace T = AccountPageTexts;

namespace {

// The layout is installed on the widget rather than returned, so callers fetch it with a
// static_cast of layout() to QVBoxLayout; another layout type here would break those casts. A null
// parent is fine for a section, since the layout it is added to gives it one.
QWidget *column(QWidget *parent, int spacing = 0)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// Comes back without a parent: the caller must either set it on a widget or nest it in another
// layout, which then owns it.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Wraps by default; the callers ask for a single line where a short text shares its row with other
// widgets and must not break there.
QLabel *secondary(const QString &text, qreal size, TextWrap wrap = TextWrap::wrap)
{
    return makeLabel(text, TextStyles::systemFont(size), BrandColor::textSecondary, wrap);
}

QLabel *tertiary(const QString &text, qreal size)
{
    return makeLabel(text, TextStyles::systemFont(size), BrandColor::textTertiary, TextWrap::wrap);
}

// Swallows accessibility events while it is installed as the update handler; FormField puts it in
// place for the length of one base call.
void tellNoOne(QAccessibleEvent *) {}

// A field whose text Tab selects in silence, before a screen reader is told
// of the focus, which then reads the field with its text selected, once:
// told of the selection, Orca read the text twice (Qt tells it before the
// focus), or once more after the focus as a change it guessed.
class FormField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // A focus that comes by a click or from code takes the plain path, with the accessibility
        // events it would normally cause.
        if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
            return QLineEdit::focusInEvent(event);
        // The handler belongs to the whole application, not to this widget, so it has to be put
        // back right after the base call. installUpdateHandler() returns the handler it replaces,
        // which is the one restored below.
        const QAccessible::UpdateHandler told = QAccessible::installUpdateHandler(tellNoOne);
        QLineEdit::focusInEvent(event);
        QAccessible::installUpdateHandler(told);
    }
    // Tab out keeps the selection, as the desktop's own fields do: Qt drops
    // it, and a screen reader says "Text unselected" at every Tab out.
    void focusOutEvent(QFocusEvent *event) override
    {
        if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason)
            return QLineEdit::focusOutEvent(event);
        // QLineEdit keeps its selection when the focus goes for this reason, as it does when the
        // window loses activation, yet still treats the editing as ended. So editingFinished can
        // still come out, which field() needs for its last commit and for `ended`.
        QFocusEvent leaving(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QLineEdit::focusOutEvent(&leaving);
    }
};

// A line edit that writes its text through `commit` as it is typed, so the
// controls it puts in use follow at once, and calls `ended` once its editing
// ends. A text wider than the field shows its start (a URL's scheme and host).
// A secret is one before it holds the text, which would otherwise be told.
enum class Secret : bool { no, yes };
// The order in here matters: the secret mode is set before the text goes in, and the cursor is
// moved after it, since setText() leaves the cursor at the end.
QLineEdit *field(const QString &text, const QString &placeholder, const QString &objectName,
                 std::function<void(QString)> commit, std::function<void()> ended, Secret secret)
{
    auto *edit = new FormField;
    if (secret == Secret::yes)
        makeSecret(edit);
    edit->setText(text);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setCursorPosition(0);
    edit->setFont(TextStyles::monospacedDigits(TextStyles::systemFont(12)));
    // textEdited, unlike textChanged, stays quiet when code sets the text, so filling a field does
    // not write back to the settings. `commit` is copied into this connection, which leaves the
    // original free to be moved into the next one.
    QObject::connect(edit, &QLineEdit::textEdited, edit, commit);
    // Commits once more before `ended`: what `ended` sets off is drawn from the settings, which
    // must hold the final text by then.
    QObject::connect(edit, &QLineEdit::editingFinished, edit,
                     [edit, commit = std::move(commit), ended = std::move(ended)] {
                         commit(edit->text());
                         ended();
                     });
    return edit;
}

// The round quiet fill behind the account's initial.
class AvatarCircle final : public QWidget {
public:
    explicit AvatarCircle(QLabel *letter)
    {
        setFixedSize(28, 28);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(letter, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // With the fixed size of 28 by 28 the radius is 14, half of each side, so the rounded
        // rectangle comes out as a circle. The colour is looked up from the palette at every
        // paint, so a change of theme needs no state to be updated here.
        paintOutlinedRoundedRect(painter, rect(), width() / 2.0, BrandPalette::color(BrandColor::subtleFill, palette()));
    }
};

// One line that keeps both ends of a text too long for it (an e-mail's
// name and domain) and gives up the middle.
class MiddleElidedLabel final : public QLabel {
public:
    explicit MiddleElidedLabel(QString text) : m_text(std::move(text))
    {
        // The text is data such as an address, so characters that look like markup must show as
        // they are. QLabel would otherwise guess the format from the text.
        setTextFormat(Qt::PlainText);
        // Ignored lets the layout give the label any width, also one below its hint; the text is
        // then cut to fit, and the tool tip still holds the whole of it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(m_text);
    }
    // Measured from m_text, not from what the label shows at the moment. A hint taken from the
    // shortened text would change with each elision and could set the layout moving again.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), QLabel::sizeHint().height()}; }
    // A plain one-line label asks for its full text width as the minimum, which would keep the row
    // from narrowing. Zero hands the decision to the layout.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // A new font changes how much text fits without necessarily changing the width, so no
        // resize can be counted on to elide again.
        if (event->type() == QEvent::FontChange)
            elide();
    }

private:
    // Starts from the full m_text each time, so a label that grows wider gets back the characters
    // it had dropped.
    void elide() { setText(fontMetrics().elidedText(m_text, Qt::ElideMiddle, width())); }

    QString m_text;
};

// The labels of the own-key card's rows, as wide as the widest of them, so
// the rows' fields start at one edge.
QList<QLabel *> rowLabels(const QStringList &texts)
{
    QList<QLabel *> labels;
    // The widest label is known only after all have been made, hence the second loop. Hints of 60,
    // 50 and 45, for example, give all three labels a minimum width of 60.
    int width = 0;
    for (const QString &text : texts) {
        labels.append(makeLabel(text, TextStyles::systemFont(13, QFont::Medium), BrandColor::textPrimary));
        width = std::max(width, labels.last()->sizeHint().width());
    }
    for (QLabel *label : labels)
        label->setMinimumWidth(width);
    return labels;
}

// A row of the own-key card: its label, then `content` over the rest; the
// `labelled` control is named by the label, also for a screen reader.
QWidget *labelledRow(QLabel *title, QLayout *content, QWidget *labelled)
{
    // `title` and `content` pass into this widget, which BrandRow is then built around. The
    // stretch of 1 on `content` hands it the width the label leaves, so fields in rows with
    // equally wide labels line up on the left.
    auto *widget = new QWidget;
    auto *layout = row(12);
    widget->setLayout(layout);
    layout->addWidget(title);
    layout->addLayout(content, 1);
    title->setBuddy(labelled);
    labelled->setAccessibleName(title->text());
    return new BrandRow(widget);
}

} // namespace

AccountCreditsSettingsView::AccountCreditsSettingsView(SettingsBinding<AISettings> &settings,
                                                       QuillvaneAccountStore &store, AccountPageServices services,
                                                       MacCopy copy,
                                                       std::function<void(const AISettings &)> onConnectionVerified,
                                                       QWidget *parent)
    : SettingsPage(copy.text(T::pageTitle), copy.text(T::pageSubtitle), parent),
      m_model(new AccountCreditsPageModel(settings, store, std::move(services), copy, std::move(onConnectionVerified),
                                          this))
{
    setObjectName(QStringLiteral("accountCreditsPage"));
    // A check that passed before this visit is shown as the setup's state,
    // not announced as a result.
    if (const MacConnectionState &kept = m_model->connectionState(); kept.kind == MacConnectionState::Kind::success)
        m_connectionResult.drawn(kept.text);
    // `changed` may come in bursts and is only noted here, while the two signals below are acted
    // on at once, since a sheet or an alert does not depend on the body being redrawn.
    connect(m_model, &AccountCreditsPageModel::changed, this, &AccountCreditsSettingsView::scheduleRebuild);
    connect(m_model, &AccountCreditsPageModel::presentedSheetChanged, this, &AccountCreditsSettingsView::presentSheet);
    connect(m_model, &AccountCreditsPageModel::confirmingDeleteChanged, this, [this] {
        if (m_model->isConfirmingDelete())
            presentDeleteConfirmation();
    });
    // Called directly rather than scheduled, so the page has a body as soon as the constructor
    // returns.
    rebuild();
}

// The base class deletes the child widgets after this body has run, so this is the last chance to
// silence the fields. Their commit callbacks hold a bare `this` and reach the settings through
// m_model.
AccountCreditsSettingsView::~AccountCreditsSettingsView()
{
    // A field that loses the focus as the page goes would end its editing
    // into a page no longer there.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        field->blockSignals(true);
}

// Gathers the model's services out of the settings context and connects the page to the parts of
// the app whose changes it must follow. The page is made without a parent, so the caller takes it
// over.
AccountCreditsSettingsView *AccountCreditsSettingsView::make(const SettingsPageContext &context)
{
    QuillvaneSettingsView &root = context.root;
    const SettingsAppServices &services = context.services();
    AIClientServices ai{services.settings,
                        AINetwork{services.http, services.settings.clock, services.analytics, services.networkTelemetry},
                        services.refreshGate, ChatCompatibilityProfileStore::forSharedSuite(services.settings.suites),
                        services.packCache};
    // The callbacks below are kept by the page's model and may be called after the system state is
    // gone. Through the QPointer the two setters then do nothing, the key question answers false
    // and the installation comes back default-constructed.
    QPointer<MacSystemState> system(&root.system());
    AccountPageServices pageServices{std::move(ai), services.scheduler, services.analytics, services.urlOpener,
                                     [system](std::optional<bool> ok) {
                                         if (system)
                                             system->setLastConnectionOK(ok);
                                     },
                                     [system](const std::optional<AISettings> &checked) {
                                         if (system)
                                             system->setKeyNotStored(checked);
                                     },
                                     [system](const AISettings &settings) {
                                         return system && system->isKeyNotStored(settings);
                                     },
                                     [system] { return system ? system->installation() : InputMethodInstallationState(); }};
    // Guarded for the same reason: a check may finish, or the language change, when the root view
    // no longer exists.
    QPointer<QuillvaneSettingsView> rootRef(&root);
    auto *page = new AccountCreditsSettingsView(root.settings(), root.accountStore(), std::move(pageServices),
                                                root.copy(), [rootRef](const AISettings &verified) {
                                                    if (rootRef)
                                                        rootRef->connectionVerified(verified);
                                                });
    // The values handed over are ignored and the copy is read afresh from the root, which relies
    // on the root having switched its copy by the time its observers run.
    root.interfaceLanguageRaw().observe(page, [page, rootRef](const QString &, const QString &) {
        if (rootRef)
            page->setCopy(rootRef->copy());
    });
    connect(&context.activation, &ApplicationActivation::becameActive, page->m_model,
            &AccountCreditsPageModel::applicationBecameActive);
    page->setAlertPresenter(context.alerts);
    // IBus starting or ending changes the page's notice of it.
    connect(&root.system(), &MacSystemState::fieldAssigned, page, [page](MacSystemState::Field field) {
        if (field == MacSystemState::Field::installation)
            page->scheduleRebuild();
    });
    // The guide's Check Connection, where the keyring refused a checked key.
    connect(&root, &QuillvaneSettingsView::connectionCheckRequested, page->m_model, &AccountCreditsPageModel::checkConnection);
    return page;
}

// The header is not part of m_body, so no rebuild() reaches it and its two labels are set by hand.
// The body reads its texts from the model's copy when it is drawn. The move has to stay last,
// because the lines before it still read `copy`.
void AccountCreditsSettingsView::setCopy(MacCopy copy)
{
    header()->titleLabel()->setText(copy.text(T::pageTitle));
    header()->subtitleLabel()->setText(copy.text(T::pageSubtitle));
    m_model->setCopy(std::move(copy));
}

void AccountCreditsSettingsView::showEvent(QShowEvent *event)
{
    SettingsPage::showEvent(event);
    // Spontaneous events come from the window system, for instance when the window is minimized
    // and restored. They are not a visit to the page, so the model hears of neither these nor
    // their counterparts in hideEvent().
    if (!event->spontaneous())
        m_model->appear();
}

void AccountCreditsSettingsView::hideEvent(QHideEvent *event)
{
    SettingsPage::hideEvent(event);
    if (!event->spontaneous())
        m_model->disappear();
}

void AccountCreditsSettingsView::scheduleRebuild()
{
    // Several fields change in one turn of the loop; draw once after them.
    if (m_rebuildPending)
        return;
    // Stays set until rebuild() clears it, so ten changes in one turn of the loop queue a single
    // timer.
    m_rebuildPending = true;
    // With the page as its context the timer is dropped if the page is destroyed first. The flag
    // is tested again because a rebuild that ran in the meantime has cleared it and has already
    // drawn the current state.
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

// Runs in a fixed order: build the new body, take the old one out of the layout, put the new one
// in, bring it up to date and show it, move the focus, release the held announcements, and drop
// the old body last.
void AccountCreditsSettingsView::rebuild()
{
    // Cleared before anything is drawn, so that a change reported while the body is being built
    // schedules another drawing instead of being lost.
    m_rebuildPending = false;
    // A field being edited keeps its widget, and so its caret, its undo and
    // the keyboard: what its text puts in or out of use follows in place, and
    // the page is drawn anew once its editing ends.
    if (auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget()); focused && m_body && m_body->isAncestorOf(focused)) {
        // No new drawing is queued here; the field's `ended` callback asks for it. Since the
        // pending flag is already down, that request gets through.
        showLiveState(m_body);
        return;
    }
    // Has to happen while the old body is still whole and in place, since it records where the
    // keyboard is for give() to carry over into the new one.
    m_focus.take(m_body);
    QWidget *body = column(this);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    if (QWidget *notice = ibusNotice())
        layout->addWidget(notice);
    layout->addWidget(sourceSection());
    // The chosen source is looked at before the sign-in: with an own key selected, the balance,
    // plans and account stay off the page even for a signed-in user.
    if (m_model->currentSettings().serviceMode == ServiceMode::customKey) {
        layout->addWidget(ownKeySection());
        layout->addWidget(connectionSection());
    } else if (m_model->isSignedIn()) {
        layout->addWidget(balanceSection());
        layout->addWidget(plansSection(false));
        layout->addWidget(accountSection());
    } else {
        layout->addWidget(new BrandGroupLabel(m_model->copy().text(T::signInGroup)));
        layout->addWidget(signInSection());
        layout->addWidget(plansSection(true));
    }
    // Signed out on the managed source, signInSection() places the message under its own button.
    // Limiting this call to signed-in users keeps messageLine(), which also records what was
    // drawn, to one call for each drawing at most.
    if (m_model->isSignedIn()) {
        if (QLabel *message = messageLine()) {
            message->setContentsMargins(0, 16, 0, 0);
            layout->addWidget(message);
        }
    }
    // Keeps hold of the old body, since m_body is about to point at the new one. It is null for
    // the first drawing, and the steps that concern the old body are then skipped.
    QWidget *drawn = m_body;
    // Out of the layout at once, so that the new drawing is laid out alone;
    // it keeps the keyboard until the new one has it (below).
    if (drawn)
        removeGroup(drawn);
    m_body = body;
    addGroup(body);
    // Its announcements wait for the keyboard: a screen reader cuts short
    // what it says at each move of the focus.
    const QList<QPointer<AnnouncedLabel>> announcements = AnnouncedLabel::holdBack(body);
    // The builders leave the busy and in-use state of some buttons open, so it is filled in before
    // the body becomes visible.
    showLiveState(body);
    // A widget added to a page already on screen shows only when told.
    body->show();
    // Before the old drawing goes: Qt would hand the focus in it on to the
    // next control at once (past the page's end, the sidebar), and a screen
    // reader follows every such move. A button whose work runs on goes on
    // itself, with the keyboard, and is brought up to date.
    if (m_focus.give(body))
        showLiveState(body);
    // Comes after the focus has settled, for both the new body and any button carried over into
    // it.
    AnnouncedLabel::showHeld(announcements);
    if (drawn) {
        // Out of the page at once; deleted later, since a click in it may
        // still be on its way out.
        drawn->setParent(nullptr);
        drawn->deleteLater();
    }
}

// Looks each part up by name and passes over those the drawing does not have. The same call
// therefore serves both sources, signed in or out, and a freshly built body as well as one kept
// because a field in it is being edited.
void AccountCreditsSettingsView::showLiveState(QWidget *drawing)
{
    if (auto *check = drawing->findChild<BrandButton *>(QStringLiteral("checkConnectionButton"))) {
        check->setBusy(m_model->connectionState().kind == MacConnectionState::Kind::testing);
        // Out of use while it checks, it keeps the keyboard.
        check->setInUse(m_model->isCheckEnabled());
    }
    if (auto *signIn = drawing->findChild<BrandButton *>(QStringLiteral("signInButton"))) {
        const QuillvaneAccountStore &store = m_model->store();
        // Narrower than the store's isBusy(), which decides below whether the button can be used:
        // any other running operation takes the button out of use without making it look as if it
        // were signing in.
        const bool busy = store.operation() == QuillvaneAccountOperation::requestingCode
                          || store.operation() == QuillvaneAccountOperation::signingIn;
        // How the sign-in ends is the store's message.
        setWorkingTitle(signIn, signInStatusText(store.operation(), m_model->copy()), busy);
        // Set on each pass in both directions, because a button carried over from the last drawing
        // still has that drawing's state.
        signIn->setBusy(busy);
        signIn->setInUse(!store.isBusy() && !store.isUpdateRequired());
        const std::optional<QString> &code = store.deviceSignInCode();
        // The code goes into the help text only while the sign-in is running and a code exists. In
        // all other cases an empty text replaces whatever an earlier step left there.
        signIn->setBusyHelp(store.operation() == QuillvaneAccountOperation::signingIn && code
                                ? m_model->copy().text(AccountTexts::waitingForBrowserHelp).arg(*code)
                                : QString());
    }
    // A result speaks for the connection it checked; an edit ends it.
    const bool idle = m_model->connectionState().kind == MacConnectionState::Kind::idle;
    // Both widgets exist only if the body was drawn with a result. Hiding them is how an edit
    // takes back the result at once, while the focused field keeps the body from being redrawn.
    for (const char *name : {"connectionResultSymbol", "connectionResult"}) {
        if (auto *part = drawing->findChild<QWidget *>(QString::fromLatin1(name)))
            part->setVisible(!idle);
    }
    if (auto *list = drawing->findChild<QPushButton *>(QStringLiteral("modelListButton"))) {
        list->setEnabled(m_model->isModelListButtonEnabled());
        // The chevron, or the list being fetched.
        const bool loading = m_model->isLoadingBYOKModels();
        // Both lookups are used without a null check: ownKeySection() creates the two inside the
        // button, and their names must stay the same there and here. One of them shows at a time.
        list->findChild<QWidget *>(QStringLiteral("modelListActivity"))->setVisible(loading);
        list->findChild<QWidget *>(QStringLiteral("modelListChevron"))->setVisible(!loading);
    }
}

QWidget *AccountCreditsSettingsView::ibusNotice()
{
    // Told once as it shows: the user may be anywhere on the page.
    const std::optional<QString> notice = m_model->ibusNotice();
    // Asked before the early return, so that the record also learns when there is no notice to
    // show.
    const AnnouncedLabel::Announce announce = m_ibusNotice.drawn(notice);
    if (!notice)
        return nullptr;
    auto *section = new QWidget;
    auto *noticeRow = row(6);
    section->setLayout(noticeRow);
    noticeRow->setContentsMargins(0, 18, 0, 0);
    noticeRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, SystemColor::orange), 0,
                         Qt::AlignTop);
    QLabel *text = makeAnnouncement(*notice, TextStyles::systemFont(12.5), BrandColor::textPrimary, announce);
    text->setObjectName(QStringLiteral("ibusNotice"));
    noticeRow->addWidget(text, 1);
    return section;
}

// Builds the source picker, the notice that belongs to the chosen source and, for the managed
// source, its model list. It is part of every body, whichever sections follow it.
QWidget *AccountCreditsSettingsView::sourceSection()
{
    const MacCopy &copy = m_model->copy();
    QWidget *section = column(nullptr, 10);
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    layout->setContentsMargins(0, 18, 0, 0);
    auto *modes = new SegmentedControl;
    modes->setObjectName(QStringLiteral("serviceSourcePicker"));
    modes->setStretchesSegments(true);
    const bool managed = m_model->currentSettings().serviceMode == ServiceMode::quillCard;
    for (const auto &[mode, title, name] : {std::tuple{ServiceMode::quillCard, T::managedSource, "managedSourceButton"},
                                           std::tuple{ServiceMode::customKey, T::ownKeySource, "ownKeySourceButton"}}) {
        QAbstractButton *button = modes->addSegment(copy.text(title), QString::fromLatin1(name));
        // setChecked() does not emit clicked, so showing the current source does not choose it
        // over again; chooseRoad() runs for a user's action.
        button->setChecked(m_model->currentSettings().serviceMode == mode);
        connect(button, &QAbstractButton::clicked, this, [this, mode] { m_model->chooseRoad(mode); });
    }
    layout->addWidget(modes);
    // Where the keyboard is, once the road chosen stops conversion: a radio
    // group's arrows choose as they move.
    const std::optional<QString> notice = m_model->roadNotice();
    // As with the IBus notice, the record is updated whether or not there is something to show.
    const AnnouncedLabel::Announce announceNotice = m_roadNotice.drawn(notice);
    if (notice) {
        auto *noticeRow = row(6);
        noticeRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, SystemColor::orange), 0,
                             Qt::AlignTop);
        QLabel *text = makeAnnouncement(*notice, TextStyles::systemFont(12.5), BrandColor::textPrimary, announceNotice);
        text->setObjectName(QStringLiteral("roadNotice"));
        noticeRow->addWidget(text, 1);
        layout->addLayout(noticeRow);
    }
    if (managed) {
        auto *modelRow = row(12);
        QLabel *modelLabel = makeLabel(copy.text(T::model), TextStyles::systemFont(12.5, QFont::Medium), BrandColor::textSecondary);
        modelRow->addWidget(modelLabel);
        modelRow->addStretch(1);
        auto *picker = new ChoiceComboBox;
        labelComboBox(modelLabel, picker);
        picker->setObjectName(QStringLiteral("managedModelPicker"));
        picker->setMinimumWidth(220);
        const QString selected = m_model->selectedManagedModelID();
        // Each entry shows the name and carries the ID as its data; the ID is what is compared
        // here and sent back later. With options a, b and c and b selected, count() is 2 once b is
        // added, so the index becomes 1. If no ID matches, the box stays on the entry it picked
        // itself.
        for (const ManagedModelOption &option : m_model->managedModelOptions()) {
            picker->addItem(option.name, option.id);
            if (option.id == selected)
                picker->setCurrentIndex(picker->count() - 1);
        }
        // activated reports a choice by the user only, so the setCurrentIndex() calls above could
        // not write a model back even if they came after this connection.
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            m_model->selectManagedModel(picker->itemData(index).toString());
        });
        modelRow->addWidget(picker);
        layout->addLayout(modelRow);
    }
    layout->addWidget(new BrandFootnote(copy.text(managed ? T::managedNote : T::ownKeyNote)));
    return section;
}

// Builds the provider row, the three text fields and the lines below them. The fields write
// straight into the settings, while the model list button and the replace button depend on the
// model's state.
QWidget *AccountCreditsSettingsView::ownKeySection()
{
    const MacCopy &copy = m_model->copy();
    const AISettings &settings = m_model->currentSettings();
    const ProviderPresentation look = providerPresentation(settings.activeProvider(), copy);
    QWidget *section = column(nullptr);
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    layout->addWidget(new BrandGroupLabel(copy.text(T::provider)));

    auto *card = new BrandCard(0);
    auto *providerButton = new PlainButton;
    providerButton->setObjectName(QStringLiteral("providerRow"));
    // A button elsewhere leads here to fill in the form; once it is filled
    // and only the keyring's answer is missing, to the check instead.
    if (!m_model->isKeyWaitingForKeyring())
        FocusKeeper::setEntry(providerButton);
    auto *providerLayout = row(12);
    providerButton->setLayout(providerLayout);
    providerLayout->setContentsMargins(14, 10, 14, 10);
    providerLayout->addWidget(new SymbolView(look.symbolName, 16, BrandColor::textPrimary));
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(makeLabel(look.name, TextStyles::systemFont(13, QFont::Medium), BrandColor::textPrimary));
    QLabel *blurb = tertiary(copy.text(look.blurb), 11.5);
    blurb->setObjectName(QStringLiteral("providerBlurb"));
    names->addWidget(blurb);
    // The names take the row's width, so the blurb wraps only where the row ends.
    providerLayout->addLayout(names, 1);
    providerLayout->addWidget(secondary(copy.text(T::change), 12.5, TextWrap::singleLine));
    // The row says "Change" beside the provider it would change: it is read
    // as both.
    providerButton->setAccessibleName(copy.text(T::changeProvider).arg(look.name));
    providerButton->setAccessibleDescription(copy.text(look.blurb));
    providerButton->setMinimumHeight(56);
    connect(providerButton, &QPushButton::clicked, this, [this] { m_model->setPresentedSheet(MacServiceSheet::providers); });
    card->addContent(providerButton);

    // Each field writes the settings as it is typed; its editing ended, the
    // page is drawn anew.
    const auto edit = [this](const QString &text, const QString &placeholder, const QString &name, auto member,
                             Secret secret = Secret::no) {
        // `member` is a pointer to a member of AISettings, which lets one lambda serve all three
        // fields: given &AISettings::baseURL, s.*member is s.baseURL. It must name a member that a
        // QString can be assigned to.
        return field(
            text, placeholder, name,
            [this, member](QString value) { m_model->settings().update([&](AISettings &s) { s.*member = value; }); },
            [page = QPointer<AccountCreditsSettingsView>(this)] {
                // Return ends the editing too, with the focus still in the field. rebuild() then
                // finds the field focused and refreshes the live state instead of drawing a new
                // body.
                if (page)
                    page->scheduleRebuild();
            },
            secret);
    };
    // The order counts, since the rows below take these by index: 0 for the URL, 1 for the key and
    // 2 for the model.
    const QList<QLabel *> labels = rowLabels({QStringLiteral("Base URL"), QStringLiteral("API Key"), copy.text(T::model)});

    card->addContent(new BrandSeparator);
    auto *urlLayout = row(8);
    QLineEdit *url = edit(settings.baseURL, QStringLiteral("https://api.example.com/v1"), QStringLiteral("baseURLField"),
                          &AISettings::baseURL);
    urlLayout->addWidget(url);
    card->addContent(labelledRow(labels[0], urlLayout, url));

    card->addContent(new BrandSeparator);
    auto *keyLayout = row(8);
    QLineEdit *key =
        edit(settings.apiKey, look.apiKeyPrompt, QStringLiteral("apiKeyField"), &AISettings::apiKey, Secret::yes);
    keyLayout->addWidget(key);
    if (m_model->showsReplaceKey()) {
        auto *replace = new BrandButton(copy.text(T::replace), BrandButtonStyle::bordered);
        replace->setObjectName(QStringLiteral("replaceKeyButton"));
        // Gone once the key is, it leaves the keyboard in the emptied field.
        FocusKeeper::setSuccessor(replace, key->objectName());
        connect(replace, &QPushButton::clicked, this, [this] {
            // Empties the setting and leaves the field itself alone; the field shows the change
            // when rebuild() fills a new one from the settings.
            m_model->settings().update([](AISettings &s) { s.apiKey.clear(); });
        });
        keyLayout->addWidget(replace);
    }
    card->addContent(labelledRow(labels[1], keyLayout, key));

    card->addContent(new BrandSeparator);
    auto *modelLayout = row(8);
    QLineEdit *model = edit(settings.model, look.modelPrompt, QStringLiteral("modelField"), &AISettings::model);
    modelLayout->addWidget(model);
    auto *list = new PlainButton;
    list->setObjectName(QStringLiteral("modelListButton"));
    list->setCornerRadius(6);
    list->setAccessibleName(copy.text(T::chooseModel));
    // Opens nothing by itself: the model decides when the list is ready and then asks for the
    // sheet, which presentSheet() shows.
    connect(list, &QPushButton::clicked, this, [this] { m_model->openModelList(); });
    auto *listLayout = row(0);
    list->setLayout(listLayout);
    auto *activity = new ActivityIndicator(14);
    activity->setObjectName(QStringLiteral("modelListActivity"));
    listLayout->addWidget(activity, 0, Qt::AlignCenter);
    auto *chevron = new SymbolView(QStringLiteral("chevron.down"), 12, BrandColor::textSecondary);
    chevron->setObjectName(QStringLiteral("modelListChevron"));
    listLayout->addWidget(chevron, 0, Qt::AlignCenter);
    // The fixed size keeps the row still when showLiveState() swaps the chevron, 12 in size, for
    // the indicator, 14 in size.
    list->setFixedSize(28, 24);
    modelLayout->addWidget(list);
    card->addContent(labelledRow(labels[2], modelLayout, model));
    layout->addWidget(card);

    if (m_model->byokModelLoadError())
        layout->addWidget(new BrandFootnote(*m_model->byokModelLoadError()));
    const QDateTime now = m_model->context().clock.now();
    // There may be nothing to say about the key's expiry, and then no line is added. An expired
    // key gets the danger colour, any other expiry text the quiet one.
    if (const std::optional<KeyExpiryLine> expiry = keyExpiryLine(settings, now, copy)) {
        QLabel *line = makeLabel(expiry->text, TextStyles::systemFont(11.5),
                                 expiry->expired ? BrandColor::danger : BrandColor::textTertiary, TextWrap::wrap);
        line->setObjectName(QStringLiteral("keyExpiryLine"));
        line->setContentsMargins(0, 7, 0, 0);
        layout->addWidget(line);
    }
    layout->addWidget(new BrandFootnote(copy.text(T::storageNote)));
    return section;
}

QWidget *AccountCreditsSettingsView::connectionSection()
{
    const MacCopy &copy = m_model->copy();
    QWidget *section = column(nullptr);
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    layout->addWidget(new BrandGroupLabel(copy.text(T::connection)));
    auto *card = new BrandCard(0);
    auto *content = new QWidget;
    auto *checkRow = row(12);
    content->setLayout(checkRow);
    const MacConnectionState &state = m_model->connectionState();
    // Together with `testing` this picks the text to announce: the connecting text while a check
    // runs, state.text after a success or a failure, and none when idle. Going idle is recorded as
    // well, so the record follows what the row shows.
    const bool hasResult = state.kind == MacConnectionState::Kind::success || state.kind == MacConnectionState::Kind::failure;
    const bool testing = state.kind == MacConnectionState::Kind::testing;
    // The check's start and its result are each told once, as they show:
    // the keyboard stays on the button throughout.
    const AnnouncedLabel::Announce announce = m_connectionResult.drawn(
        testing ? std::optional(copy.text(T::connecting)) : hasResult ? std::optional(state.text) : std::nullopt);
    // Made without a busy or in-use state of its own, so it must not be shown before
    // showLiveState() has run over the drawing.
    auto *check = new BrandButton(copy.text(T::checkConnection), BrandButtonStyle::bordered);
    check->setObjectName(QStringLiteral("checkConnectionButton"));
    // Its state is live (showLiveState); it keeps the keyboard through the check.
    FocusKeeper::setCarried(check);
    if (m_model->isKeyWaitingForKeyring())
        FocusKeeper::setEntry(check);
    connect(check, &QPushButton::clicked, this, [this] { m_model->checkConnection(); });
    checkRow->addWidget(check);
    switch (state.kind) {
    case MacConnectionState::Kind::idle:
        break;
    case MacConnectionState::Kind::testing: {
        AnnouncedLabel *connecting =
            makeAnnouncement(copy.text(T::connecting), TextStyles::systemFont(12.5), BrandColor::textSecondary, announce);
        connecting->setObjectName(QStringLiteral("connectionProgress"));
        // The row ends in a stretch while the check runs, so a label that could wrap might be
        // squeezed into several lines next to it.
        connecting->setWordWrap(false);
        checkRow->addWidget(connecting);
        break;
    }
    case MacConnectionState::Kind::success:
    case MacConnectionState::Kind::failure: {
        const bool ok = state.kind == MacConnectionState::Kind::success;
        const ThemeColor color = ok ? BrandColor::success : BrandColor::danger;
        auto *symbol = new SymbolView(ok ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 13, color);
        // This name and the one of the result label below are the pair that showLiveState() hides
        // when an edit makes the result stale.
        symbol->setObjectName(QStringLiteral("connectionResultSymbol"));
        checkRow->addWidget(symbol);
        QLabel *result = makeAnnouncement(state.text, TextStyles::systemFont(12.5), color, announce);
        result->setObjectName(QStringLiteral("connectionResult"));
        // The stretch lets a long failure text use the whole remaining width before it wraps.
        checkRow->addWidget(result, 1);
        break;
    }
    }
    // A result line takes the rest of the row itself.
    if (state.kind == MacConnectionState::Kind::idle || state.kind == MacConnectionState::Kind::testing)
        checkRow->addStretch(1);
    card->addContent(new BrandRow(content));
    layout->addWidget(card);
    layout->addWidget(new BrandFootnote(copy.text(T::connectionFootnote)));
    return section;
}

QWidget *AccountCreditsSettingsView::balanceSection()
{
    const MacCopy &copy = m_model->copy();
    QuillvaneAccountStore &store = m_model->store();
    QWidget *section = column(nullptr);
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    layout->addWidget(new BrandGroupLabel(copy.text(T::balance)));
    auto *card = new BrandCard(17);
    auto *amount = new QWidget;
    auto *amountRow = row(8);
    amount->setLayout(amountRow);
    QLabel *credits = makeLabel(formattedCredits(store.wallet(), QLocale()),
                                TextStyles::withLetterSpacing(TextStyles::monospacedDigits(TextStyles::systemFont(38, QFont::Bold)), -1.2),
                                BrandColor::textPrimary);
    credits->setObjectName(QStringLiteral("balanceText"));
    amountRow->addWidget(credits, 0, Qt::AlignBottom);
    amountRow->addWidget(secondary(copy.text(T::creditsWord), 14, TextWrap::singleLine), 0, Qt::AlignBottom);
    amountRow->addStretch(1);
    // Renewing the access counts as refreshing here too, so the button shows its working title for
    // either operation.
    const bool refreshing = store.operation() == QuillvaneAccountOperation::refreshingBalance
                         || store.operation() == QuillvaneAccountOperation::refreshingAccess;
    auto *refresh = new BrandButton(copy.text(refreshing ? T::refreshing : T::refresh), BrandButtonStyle::bordered);
    refresh->setObjectName(QStringLiteral("refreshBalanceButton"));
    refresh->setBusy(refreshing);
    // Wider than `refreshing`: any other running operation, or a required update, also disables
    // the button, but then without the working title.
    refresh->setEnabled(!store.isBusy() && !store.isUpdateRequired());
    connect(refresh, &QPushButton::clicked, this, [this] { m_model->refreshBalance(); });
    amountRow->addWidget(refresh, 0, Qt::AlignBottom);
    card->addContent(amount);
    // The line is worked out from the wallet, the burn rate data and the current time, so it is as
    // fresh as the drawing and does not advance between two rebuilds.
    QLabel *burn = secondary(burnRateLine(store.wallet(), CreditsBurnRate(m_model->context().suites),
                                          m_model->context().clock.now(), copy), 12);
    burn->setObjectName(QStringLiteral("burnRateLine"));
    // The 14 below this line matches the 14 above the costs, so the separator has equal padding on
    // both sides.
    burn->setContentsMargins(0, 9, 0, 14);
    card->addContent(burn);
    card->addContent(new BrandSeparator);
    auto *costs = new QWidget;
    auto *costRow = row(8);
    costs->setLayout(costRow);
    costs->setContentsMargins(0, 14, 0, 0);
    costRow->addWidget(secondary(copy.text(T::spends), 12.5, TextWrap::singleLine));
    costRow->addWidget(new BrandChip(copy.text(T::convertChip), copy.text(T::oneCredit)));
    costRow->addWidget(new BrandChip(copy.text(T::polishChip), copy.text(T::more)));
    costRow->addWidget(new BrandChip(copy.text(T::explainChip), copy.text(T::more)));
    costRow->addStretch(1);
    card->addContent(costs);
    layout->addWidget(card);
    layout->addWidget(new BrandFootnote(copy.text(T::balanceFootnote)));
    return section;
}

// Serves both states of the managed source. `signedOut` selects the smaller sizes, the outlined
// buttons and the other texts, and leaves out the fine print; the plans themselves are the same.
QWidget *AccountCreditsSettingsView::plansSection(bool signedOut)
{
    const MacCopy &copy = m_model->copy();
    QWidget *section = column(nullptr);
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    layout->addWidget(new BrandGroupLabel(copy.text(signedOut ? T::plansSignedOut : T::plansSignedIn)));
    auto *cards = new QWidget;
    auto *cardRow = new EqualHeightPlanRow(12, cards);
    const QUrl creditsPage = creditsPageURL(m_model->context().origins.websiteOrigin);
    for (const CreditPlan &plan : creditPlans(copy, QLocale(), creditsPage)) {
        auto *card = new BrandCard(signedOut ? 14 : 16);
        // Yields names such as "plan-x" for a plan whose ID is x, so the IDs have to differ for
        // the cards to be told apart.
        card->setObjectName(QStringLiteral("plan-") + plan.id);
        card->addContent(makeLabel(plan.kicker.toUpper(), TextStyles::withLetterSpacing(TextStyles::systemFont(10.5, QFont::Bold), 1.4),
                                   BrandColor::textTertiary));
        QLabel *name = makeLabel(plan.name, TextStyles::systemFont(signedOut ? 15 : 17, QFont::DemiBold), BrandColor::textPrimary);
        name->setContentsMargins(0, 7, 0, 0);
        card->addContent(name);
        auto *price = new QWidget;
        auto *priceRow = row(6);
        price->setLayout(priceRow);
        price->setContentsMargins(0, signedOut ? 9 : 12, 0, 0);
        priceRow->addWidget(makeLabel(plan.price, TextStyles::withLetterSpacing(TextStyles::systemFont(signedOut ? 24 : 29, QFont::Bold), -0.9),
                                      BrandColor::textPrimary), 0, Qt::AlignBottom);
        priceRow->addWidget(secondary(plan.priceSuffix, 12.5, TextWrap::singleLine), 0, Qt::AlignBottom);
        priceRow->addStretch(1);
        card->addContent(price);
        QLabel *detail = secondary(plan.detail, signedOut ? 12 : 12.5);
        detail->setContentsMargins(0, signedOut ? 8 : 10, 0, signedOut ? 10 : 14);
        card->addContent(detail);
        // The cards in a row share one height, so a card with less text has room to spare. The
        // stretch takes it up above the button and thereby keeps the buttons at the bottom edge.
        card->contentLayout()->addStretch(1);
        auto *buy = new BrandButton(plan.cta, signedOut ? BrandButtonStyle::outline : BrandButtonStyle::filled);
        // Depends on the required update but not on isBusy(): the button opens a web page and
        // starts no operation in the store.
        buy->setEnabled(!m_model->store().isUpdateRequired());
        // Copies the URL into the lambda, because `plan` refers to an element of a list that is
        // gone once the loop ends, long before a click.
        connect(buy, &QPushButton::clicked, this, [this, url = plan.url] { m_model->openURL(url); });
        card->addContent(buy);
        if (!signedOut) {
            // A plan without fine print gets a blank instead of no label, so every signed-in card
            // has the same rows under its button.
            QLabel *disclosure = tertiary(plan.disclosure.value_or(QStringLiteral(" ")), 10.5);
            // At least 28 high below its 8 of padding in both cards, so the
            // cards' buttons stand level whether or not an offer has fine print.
            disclosure->setContentsMargins(0, 8, 0, 0);
            disclosure->setMinimumHeight(8 + 28);
            disclosure->setAlignment(Qt::AlignTop | Qt::AlignLeft);
            card->addContent(disclosure);
        }
        cardRow->addWidget(card);
    }
    layout->addWidget(cards);
    layout->addWidget(new BrandFootnote(copy.text(signedOut ? T::plansFootnoteSignedOut : T::plansFootnoteSignedIn)));
    return section;
}

// Returns the card itself, without a group label; rebuild() adds that label in front of it.
// Everything in the card is drawn from the store's current operation, code and message.
QWidget *AccountCreditsSettingsView::signInSection()
{
    const MacCopy &copy = m_model->copy();
    QuillvaneAccountStore &store = m_model->store();
    auto *card = new BrandCard(14);
    // showLiveState() sets the title again from the same signInStatusText(), so the first drawing
    // and later updates agree on the wording for each operation.
    auto *signIn = new BrandButton(signInStatusText(store.operation(), copy), BrandButtonStyle::filled);
    signIn->setObjectName(QStringLiteral("signInButton"));
    // Its state is live (showLiveState); it keeps the keyboard through the sign-in.
    FocusKeeper::setCarried(signIn);
    connect(signIn, &QPushButton::clicked, this, [this] { m_model->startSignIn(); });
    card->addContent(signIn);
    if (const std::optional<QString> progress = accountOperationProgressText(store.operation(), copy)) {
        QLabel *line = secondary(*progress, 12);
        line->setContentsMargins(0, 10, 0, 0);
        card->addContent(line);
    }
    // Built once and used for both the record and the label, so the text that is remembered is
    // exactly the text that is shown.
    const std::optional<QString> codeLine =
        store.deviceSignInCode() ? std::optional(deviceCodeLine(*store.deviceSignInCode(), copy)) : std::nullopt;
    const AnnouncedLabel::Announce announceCode = m_deviceCode.drawn(codeLine);
    if (codeLine) {
        QLabel *code = makeAnnouncement(*codeLine, TextStyles::monospacedDigits(TextStyles::systemFont(12)),
                                        BrandColor::textSecondary, announceCode);
        code->setObjectName(QStringLiteral("deviceCodeLine"));
        code->setContentsMargins(0, 10, 0, 0);
        card->addContent(code);
    }
    // How the sign-in ended, under its button, where the eyes are.
    if (QLabel *message = messageLine()) {
        message->setContentsMargins(0, 10, 0, 0);
        card->addContent(message);
    }
    auto *ownKey = new BrandButton(copy.text(T::useOwnKeyInstead), BrandButtonStyle::outline);
    ownKey->setObjectName(QStringLiteral("useOwnKeyButton"));
    // It goes with the sign-in; the own key's first choice takes its place.
    FocusKeeper::setSuccessor(ownKey, QStringLiteral("providerRow"));
    // While a store operation runs, the sign-in included, the user cannot switch away to an own
    // key from here.
    ownKey->setEnabled(!store.isBusy());
    connect(ownKey, &QPushButton::clicked, this, [this] { m_model->useOwnKeyInstead(); });
    // Apart from the lines above it, which belong to the sign-in.
    card->contentLayout()->addSpacing(10);
    card->addContent(ownKey);
    QLabel *note = tertiary(copy.text(T::browserNote), 11.5);
    note->setContentsMargins(0, 12, 0, 0);
    card->addContent(note);
    QLabel *privacy = tertiary(copy.text(T::privacyNotice), 11.5);
    privacy->setContentsMargins(0, 8, 0, 0);
    card->addContent(privacy);
    auto *links = new QWidget;
    auto *linkRow = row(12);
    links->setLayout(linkRow);
    const WebLinks web(m_model->context().origins.websiteOrigin);
    // The pairs live in a temporary list, so each link's lambda takes its own copy of the URL.
    for (const auto &[title, url] : {std::pair{T::termsOfUse, web.termsOfUseURL()}, std::pair{T::privacyPolicy, web.privacyPolicyURL()}}) {
        auto *link = new LinkButton(copy.text(title));
        link->setFont(TextStyles::systemFont(11.5, QFont::Medium));
        connect(link, &QPushButton::clicked, this, [this, url] { m_model->openURL(url); });
        linkRow->addWidget(link);
    }
    linkRow->addStretch(1);
    card->addContent(links);
    return card;
}

// Builds a card whose header is one large button that folds the actions in and out. Whether it is
// open is kept in the model, so the state survives the rebuild that each toggle needs to become
// visible.
QWidget *AccountCreditsSettingsView::accountSection()
{
    const MacCopy &copy = m_model->copy();
    QuillvaneAccountStore &store = m_model->store();
    QWidget *section = column(nullptr);
    auto *layout = static_cast<QVBoxLayout *>(section->layout());
    layout->addWidget(new BrandGroupLabel(copy.text(T::account)));
    auto *card = new BrandCard(14);
    auto *header = new PlainButton;
    header->setObjectName(QStringLiteral("accountHeader"));
    header->setAccessibleName(copy.text(T::accountDetails));
    // The chevron shows the folded state to the eye alone; the description says it in words for a
    // screen reader.
    header->setAccessibleDescription(copy.text(m_model->isAccountExpanded() ? T::expanded : T::collapsed));
    auto *headerRow = row(10);
    header->setLayout(headerRow);
    QLabel *avatar = makeLabel(avatarLetter(store.sessionEmail()), TextStyles::systemFont(11, QFont::DemiBold), BrandColor::textPrimary);
    avatar->setObjectName(QStringLiteral("avatarLetter"));
    headerRow->addWidget(new AvatarCircle(avatar));
    auto *lines = new QVBoxLayout;
    lines->setSpacing(3);
    // A session without an e-mail gives an empty line, and the header keeps its layout. The font
    // set next sends a change event, on which the label measures and shortens its text again.
    auto *email = new MiddleElidedLabel(store.sessionEmail().value_or(QString()));
    email->setFont(TextStyles::systemFont(13, QFont::Medium));
    setThemeForeground(email, BrandColor::textPrimary);
    email->setObjectName(QStringLiteral("accountEmail"));
    lines->addWidget(email);
    auto *credentialRow = row(5);
    const bool hasCredential = m_model->hasUnexpiredCredential();
    // While the access is being renewed the red or green dot would show a state that is about to
    // change, so a progress bar stands in its place.
    if (store.operation() == QuillvaneAccountOperation::refreshingAccess) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("credentialProgress"));
        // An equal minimum and maximum of 0 puts QProgressBar into its busy mode, which shows
        // activity without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(16, 6);
        credentialRow->addWidget(progress, 0, Qt::AlignVCenter);
    } else {
        credentialRow->addWidget(new SymbolView(QStringLiteral("circle.fill"), 7, hasCredential ? BrandColor::success : BrandColor::danger));
    }
    credentialRow->addWidget(tertiary(accessCredentialStatusText(store.operation(), hasCredential, copy), 11.5));
    lines->addLayout(credentialRow);
    // The stretch gives the two lines all the spare width, which the e-mail label needs because
    // its Ignored policy claims none for certain.
    headerRow->addLayout(lines, 1);
    headerRow->addWidget(new SymbolView(m_model->isAccountExpanded() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                        11, BrandColor::textTertiary));
    header->setMinimumHeight(44);
    connect(header, &QPushButton::clicked, this, [this] { m_model->toggleAccountDetails(); });
    card->addContent(header);
    // The actions are not merely hidden when folded: they do not exist in the drawing, and a
    // lookup by name finds nothing.
    if (m_model->isAccountExpanded()) {
        card->addContent(new BrandSeparator);
        auto *actions = new QWidget;
        auto *actionRow = row(12);
        actions->setLayout(actionRow);
        actions->setContentsMargins(0, 12, 0, 0);
        auto *signOut = new BrandButton(copy.text(T::signOut), BrandButtonStyle::bordered);
        signOut->setObjectName(QStringLiteral("signOutButton"));
        signOut->setEnabled(!store.isBusy());
        connect(signOut, &QPushButton::clicked, this, [this] { m_model->startSignOut(); });
        auto *remove = new BrandButton(copy.text(T::deleteAccount), BrandButtonStyle::bordered);
        remove->setObjectName(QStringLiteral("deleteAccountButton"));
        remove->setEnabled(!store.isBusy());
        // Deletes nothing yet. It asks the model to confirm, which leads to
        // presentDeleteConfirmation(), and only the answer given there goes on to confirmDelete().
        connect(remove, &QPushButton::clicked, this, [this] { m_model->requestDelete(); });
        actionRow->addWidget(signOut);
        actionRow->addStretch(1);
        actionRow->addWidget(remove);
        card->addContent(actions);
        QLabel *note = tertiary(copy.text(T::deletionNote), 11.5);
        note->setContentsMargins(0, 10, 0, 0);
        card->addContent(note);
    }
    layout->addWidget(card);
    return section;
}

QLabel *AccountCreditsSettingsView::messageLine()
{
    // The store's messages are the account flows'; the own-key road reports
    // its own outcomes beside its fields and its check.
    const std::optional<QString> &message = m_model->store().message();
    const bool shown = m_model->showsStoreMessage();
    // A message that is not to be shown is recorded as none, so the record matches the page rather
    // than the store.
    const AnnouncedLabel::Announce announce = m_storeMessage.drawn(shown ? message : std::nullopt);
    if (!shown)
        return nullptr;
    // Reads the optional without a test of its own, so showsStoreMessage() must be true only when
    // the store has a message. The label has no parent and no margins yet; both callers add them,
    // 16 above in the body and 10 above in the sign-in card.
    QLabel *line = makeAnnouncement(*message, TextStyles::systemFont(12),
                                    m_model->store().messageIsError() ? BrandColor::danger : BrandColor::textTertiary, announce);
    line->setObjectName(QStringLiteral("storeMessage"));
    return line;
}

// Brings the sheet on screen in line with the model, in both directions: any open sheet is closed
// first, then the wanted one, if there is one, is opened. It runs on each presentedSheetChanged.
void AccountCreditsSettingsView::presentSheet()
{
    if (m_sheet) {
        // Must come before close(). Otherwise the old sheet's finished signal would set the
        // model's sheet to none, and the one just asked for would not open.
        m_sheet->disconnect(this);
        m_sheet->close();
    }
    const std::optional<MacServiceSheet> sheet = m_model->presentedSheet();
    if (!sheet)
        return;
    // Only clears the wish in the model. The resulting signal comes back to presentSheet(), which
    // closes the sheet and, finding none wanted, stops there.
    const auto dismiss = [this] { m_model->setPresentedSheet(std::nullopt); };
    QWidget *content = nullptr;
    QSize size;
    const MacCopy &copy = m_model->copy();
    const QString name = copy.text(*sheet == MacServiceSheet::providers ? T::chooseProvider : T::chooseModel);
    if (*sheet == MacServiceSheet::providers) {
        content = new MacBYOKProviderPickerView(m_model->settings(), copy, dismiss);
        size = MacBYOKProviderPickerView::kSize;
    } else {
        const AISettings &settings = m_model->currentSettings();
        const BYOKProvider provider = settings.activeProvider();
        // Presets are passed along for the ark provider alone; for the others the list is empty
        // and the picker has just the model IDs.
        content = new MacBYOKModelPickerView(m_model->settings(), provider, m_model->modelPickerModelIDs(),
                                             provider == BYOKProvider::ark ? BYOKProviders::modelPresets(provider)
                                                                           : QList<ModelPreset>{},
                                             m_model->copy(), dismiss);
        size = MacBYOKModelPickerView::kSize;
    }
    m_sheet = Sheet::present(this, content, name, size);
    // Covers a close that starts in the dialog, as when the user rejects it. Without this the
    // model would still count the sheet as open and might not report a change when it is asked for
    // again.
    connect(m_sheet, &QDialog::finished, this, [this] { m_model->setPresentedSheet(std::nullopt); });
}

// Asks before the account is deleted and reports the answer to the model, which carries out or
// drops the request. m_alerts must have been set by then, as make() does through
// setAlertPresenter().
void AccountCreditsSettingsView::presentDeleteConfirmation()
{
    const MacCopy &copy = m_model->copy();
    // The order of the buttons is part of the logic: the answer arrives as an index into this
    // list, with 0 for the deletion.
    const Alert alert{copy.text(T::deleteTitle),
                      copy.text(T::deleteMessage),
                      {{copy.text(T::deleteAccount), AlertButtonRole::destructive}, {copy.text(T::cancel), AlertButtonRole::cancel}}};
    // The answer may arrive after the page has been closed, so the callback holds a QPointer and
    // then does nothing.
    m_alerts->present(alert, [page = QPointer<AccountCreditsSettingsView>(this)](qsizetype chosen) {
        if (!page)
            return;
        // Every index other than 0 counts as a refusal, so an unexpected value cancels the request
        // instead of deleting the account.
        if (chosen == 0)
            page->m_model->confirmDelete();
        else
            page->m_model->cancelDelete();
    });
}

} // namespace quill
