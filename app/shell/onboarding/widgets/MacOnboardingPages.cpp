#include "app/shell/onboarding/widgets/MacOnboardingPages.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/CommandLine.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/MacOnboardingFeature.h"
#include "app/shell/kit/MacOnboardingStatusCard.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ThemeForeground.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "app/shell/model/ShortcutKeys.h"
#include "app/shell/onboarding/MacOnboardingTexts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputMethodQueryEvent>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>

namespace quill {

namespace Texts = MacOnboardingTexts;

namespace {

// A page's title, in a widget of its own: the page is named by its title,
// and a screen reader leaves out a label named as its parent, also where it
// reads the whole guide (as it opens).
QWidget *titled(QLabel *title)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    return holder;
}

QWidget *pageTitle(const QString &text)
{
    return titled(makeLabel(text, TextStyles::font(TextStyle::largeTitle, QFont::DemiBold), BrandColor::textPrimary,
                            TextWrap::wrap));
}

QLabel *secondary(const QString &text, TextStyle style = TextStyle::body)
{
    return makeProse(text, TextStyles::font(style), BrandColor::textSecondary);
}

// The running application's icon, or the keyboard symbol where it has none
// (offscreen renders).
QWidget *applicationIcon()
{
    constexpr int kSide = 56;
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull()) {
        auto *symbol = new SymbolView(QStringLiteral("keyboard"), 40, BrandColor::ink);
        symbol->setFixedSize(kSide, kSide);
        return symbol;
    }
    auto *label = new QLabel;
    label->setPixmap(icon.pixmap(kSide, kSide));
    label->setFixedSize(kSide, kSide);
    return label;
}

// A toggle row: the title over its detail, the keys, then the switch.
ToggleSwitch *addShortcutRow(FormSection *section, const QString &objectName, const BilingualText &title,
                             const BilingualText &detail, const QString &keys, const MacCopy &copy)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(makeTitleOverDetail(copy.text(title), copy.text(detail), 3), 1);
    auto *keyLabel = makeLabel(keys, TextStyles::font(TextStyle::body, QFont::DemiBold), BrandColor::textPrimary);
    keyLabel->setObjectName(objectName + QStringLiteral("Keys"));
    layout->addWidget(keyLabel, 0, Qt::AlignVCenter);
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(objectName);
    toggle->setAccessibleName(copy.text(title));
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    section->addRow(row);
    return toggle;
}

// The practice field sits on the quiet fill in a rounded rectangle, outlined
// like any field, with the focus ring while it has the caret.
class PracticeFieldFrame final : public QWidget {
public:
    explicit PracticeFieldFrame(QPlainTextEdit *field) : m_field(field)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(field);
        setMinimumHeight(150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintOutlinedRoundedRect(painter, rect(), 10, BrandPalette::color(SystemColor::quaternaryFill, palette()),
                                 BrandPalette::color(BrandColor::controlEdge, palette()));
        if (m_field->hasFocus())
            paintFocusRing(painter, rect(), 10, palette());
    }

private:
    QPlainTextEdit *m_field;
};

// ibus-daemon passes the engine a field's report only when it differs from
// the last one it passed, and a window opened again on the same text reports
// exactly that. So the first time the input method reads the field after it
// takes the focus, the field first tells another state of its own, taken
// unpainted for that instant (its line selected up to the caret, or its
// selection dropped): the answer that follows then always differs from the
// report before it.
class DistinctFirstReport : public QObject {
public:
    explicit DistinctFirstReport(QPlainTextEdit *field)
        : QObject(field),
          m_field(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            m_told = false;
        } else if (event->type() == QEvent::InputMethodQuery && !m_told
                   && (static_cast<QInputMethodQueryEvent *>(event)->queries() & Qt::ImSurroundingText)) {
            m_told = true;
            tellAnotherState();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void tellAnotherState()
    {
        const QTextCursor kept = m_field->textCursor();
        QTextCursor other = kept;
        if (kept.hasSelection()) {
            other.clearSelection();
        } else {
            other.movePosition(kept.atBlockStart() ? QTextCursor::EndOfBlock : QTextCursor::StartOfBlock);
            other.setPosition(kept.position(), QTextCursor::KeepAnchor);
        }
        // An empty line has no other state, and nothing to convert.
        if (other.anchor() == kept.anchor())
            return;
        m_field->setTextCursor(other);
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
        m_field->setTextCursor(kept);
    }

    QPlainTextEdit *m_field;
    bool m_told = false;
};

// Qt's IBus module sends the focused field an input-method event that
// carries nothing (no text, no preedit, no attribute) at each switch of the
// input source; the field lays its line out anew for it, and tells a screen
// reader that its whole text was deleted and written again. Such an event
// is dropped while the field shows no preedit that it would clear.
class InputMethodEventsThatChangeNothing : public QObject {
public:
    explicit InputMethodEventsThatChangeNothing(QPlainTextEdit *field) : QObject(field), m_field(field)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::InputMethod)
            return QObject::eventFilter(watched, event);
        const auto *input = static_cast<const QInputMethodEvent *>(event);
        const QTextLayout *line = m_field->textCursor().block().layout();
        const bool nothing = input->commitString().isEmpty() && input->replacementLength() == 0
                             && input->preeditString().isEmpty() && input->attributes().isEmpty()
                             && (!line || line->preeditAreaText().isEmpty());
        if (nothing)
            event->accept();
        return nothing;
    }

private:
    QPlainTextEdit *m_field;
};

} // namespace

MacOnboardingPage::MacOnboardingPage(MacOnboardingFlow &flow, int spacing, QWidget *parent)
    : QWidget(parent),
      m_flow(flow),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(28, 28, 28, 28);
    m_layout->setSpacing(spacing);
}

MacOnboardingPage *MacOnboardingPage::make(MacOnboardingStep step, MacOnboardingFlow &flow)
{
    switch (step) {
    case MacOnboardingStep::setup:
        return new MacOnboardingSetupPage(flow);
    case MacOnboardingStep::shortcut:
        return new MacOnboardingShortcutsPage(flow);
    case MacOnboardingStep::practice:
        return new MacOnboardingPracticePage(flow);
    case MacOnboardingStep::welcome:
        break;
    }
    return new MacOnboardingWelcomePage(flow);
}

// ---- welcome ----

MacOnboardingWelcomePage::MacOnboardingWelcomePage(MacOnboardingFlow &flow)
    : MacOnboardingPage(flow, 24),
      m_consent(new ToggleSwitch)
{
    setObjectName(QStringLiteral("onboardingWelcomePage"));
    const MacCopy &copy = flow.copy();
    setAccessibleName(copy.text(Texts::productName));

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(applicationIcon(), 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    names->addWidget(titled(makeLabel(copy.text(Texts::productName),
                                      TextStyles::font(TextStyle::largeTitle, QFont::DemiBold), BrandColor::textPrimary)));
    names->addWidget(secondary(copy.text(Texts::tagline)));
    header->addLayout(names, 1);
    m_layout->addLayout(header);

    auto *features = new QHBoxLayout;
    features->setSpacing(12);
    features->addWidget(new MacOnboardingFeature(QStringLiteral("arrow.triangle.2.circlepath"),
                                                 copy.text(Texts::convertTitle), copy.text(Texts::convertDetail)));
    features->addWidget(new MacOnboardingFeature(QStringLiteral("sparkles"), copy.text(Texts::polishTitle),
                                                 copy.text(Texts::polishDetail)));
    features->addWidget(new MacOnboardingFeature(QStringLiteral("text.magnifyingglass"), copy.text(Texts::explainTitle),
                                                 copy.text(Texts::explainDetail)));
    m_layout->addLayout(features);

    auto *scope = new QHBoxLayout;
    scope->setSpacing(6);
    scope->addWidget(new SymbolView(QStringLiteral("text.cursor"), 14, BrandColor::textSecondary), 0, Qt::AlignTop);
    scope->addWidget(secondary(copy.text(Texts::scopeNote), TextStyle::callout), 1);
    m_layout->addLayout(scope);

    auto *consent = new QHBoxLayout;
    auto *consentTexts = new QVBoxLayout;
    consentTexts->setSpacing(3);
    consentTexts->addWidget(makeProse(copy.text(Texts::usageDataTitle), TextStyles::font(TextStyle::body),
                                      BrandColor::textPrimary));
    consentTexts->addWidget(secondary(copy.text(Texts::usageDataDetail), TextStyle::caption));
    consent->addLayout(consentTexts, 1);
    m_consent->setObjectName(QStringLiteral("analyticsConsentSwitch"));
    m_consent->setAccessibleName(copy.text(Texts::usageDataTitle));
    consent->addWidget(m_consent, 0, Qt::AlignVCenter);
    m_layout->addLayout(consent);
    m_layout->addStretch(1);

    refresh();
    connect(m_consent, &ToggleSwitch::toggled, this, [this](bool on) { m_flow.setAnalyticsConsentGranted(on); });
}

void MacOnboardingWelcomePage::refresh()
{
    const QSignalBlocker quiet(m_consent);
    m_consent->setChecked(m_flow.analyticsConsentGranted());
}

// ---- setup ----

MacOnboardingSetupPage::MacOnboardingSetupPage(MacOnboardingFlow &flow)
    : MacOnboardingPage(flow, 20)
{
    setObjectName(QStringLiteral("onboardingSetupPage"));
    setAccessibleName(flow.copy().text(Texts::setupTitle));
    m_layout->addWidget(pageTitle(flow.copy().text(Texts::setupTitle)));
    m_layout->addWidget(secondary(flow.copy().text(Texts::setupSubtitle)));
    m_layout->addStretch(1);
    refresh();
}

namespace {

// The card as drawn anew, without what its button and note show of the
// work under way, which a drawn card follows in place: its button keeps
// the keyboard through the work.
MacOnboardingCard frameOf(MacOnboardingCard card)
{
    if (card.actionTitle)
        card.actionTitle = QString();
    card.busy = false;
    card.note.reset();
    card.noteIsError = false;
    card.busyHelp.reset();
    return card;
}

} // namespace

void MacOnboardingSetupPage::refresh()
{
    const MacOnboardingCard card = m_flow.card();
    if (!m_shown || frameOf(card) != frameOf(*m_shown)) {
        // Kept until the sheet has moved the keyboard on from it; its own
        // button may also be reporting the click that changed the card.
        dropReplaced();
        m_replaced = m_card;
        const std::optional<ThemeColor> tint = card.tint == MacOnboardingCard::Tint::green ? std::optional<ThemeColor>(SystemColor::green)
                                               : card.tint == MacOnboardingCard::Tint::red ? std::optional<ThemeColor>(SystemColor::red)
                                                                                         : std::nullopt;
        std::function<void()> action;
        if (card.actionTitle)
            action = [flow = &m_flow] { flow->performCardAction(); };
        std::optional<SituationAction> alternative;
        if (card.alternativeTitle)
            alternative = SituationAction{*card.alternativeTitle, false, [flow = &m_flow] { flow->performCardAlternative(); }};
        m_card = new MacOnboardingStatusCard(card.systemImage, card.title, card.detail, card.actionTitle,
                                             std::move(action), tint, std::move(alternative));
        m_card->setObjectName(QStringLiteral("onboardingStatusCard"));
        if (card.showsIbusStartCommand) {
            const MacCopy &copy = m_flow.copy();
            QWidget *command = CommandLine::withIntroduction(copy.text(InstallerTexts::ibusCommandInTerminal),
                                                             MacSystemState::ibusStartCommand,
                                                             copy.text(InstallerTexts::copyCommand));
            command->setObjectName(QStringLiteral("ibusStartCommand"));
            m_card->addFooter(command);
        }
        // Above the stretch that keeps it at the top.
        m_layout->insertWidget(2, m_card);
    }
    m_card->setWork(card.actionTitle, card.busy, card.note, card.noteIsError);
    m_shown = card;
    // Never the sheet's default: Return presses them only while they have the
    // focus. Out of use, they keep the keyboard where they have it.
    if (auto *button = m_card->findChild<BrandButton *>(QStringLiteral("statusCardAction"))) {
        button->setAutoDefault(false);
        button->setInUse(m_flow.isCardActionEnabled());
        if (card.actionDescription)
            button->setAccessibleDescription(*card.actionDescription);
        button->setBusyHelp(card.busyHelp.value_or(QString()));
    }
    if (auto *button = m_card->findChild<BrandButton *>(QStringLiteral("statusCardAlternative"))) {
        button->setAutoDefault(false);
        button->setInUse(m_flow.isCardAlternativeEnabled());
    }
}

QWidget *MacOnboardingSetupPage::nextControl() const
{
    auto *button = m_card ? m_card->findChild<QPushButton *>(QStringLiteral("statusCardAction")) : nullptr;
    return button && button->isEnabled() ? button : nullptr;
}

bool MacOnboardingSetupPage::isReplaced(const QWidget *widget) const
{
    return m_replaced && widget && (widget == m_replaced || m_replaced->isAncestorOf(widget));
}

void MacOnboardingSetupPage::dropReplaced()
{
    if (!m_replaced)
        return;
    m_layout->removeWidget(m_replaced);
    m_replaced->hide();
    m_replaced->setParent(nullptr);
    m_replaced->deleteLater();
    m_replaced = nullptr;
}

// ---- shortcuts ----

MacOnboardingShortcutsPage::MacOnboardingShortcutsPage(MacOnboardingFlow &flow)
    : MacOnboardingPage(flow, 20)
{
    setObjectName(QStringLiteral("onboardingShortcutsPage"));
    const MacCopy &copy = flow.copy();
    setAccessibleName(copy.text(Texts::shortcutsTitle));
    // Where the Caps key does not convert, nothing here promises it, and its
    // switch, which could do nothing, is left out.
    const bool capsConverts = flow.capsKeyConverts();
    m_layout->addWidget(pageTitle(copy.text(Texts::shortcutsTitle)));
    QLabel *subtitle = secondary({});
    subtitle->setObjectName(QStringLiteral("shortcutsSubtitle"));
    m_layout->addWidget(subtitle);

    auto *convert = new FormSection(copy.text(Texts::convertSection));
    ToggleSwitch *capsLock = capsConverts ? addShortcutRow(convert, QStringLiteral("capsLockConversionSwitch"),
                                                           Texts::capsLockTitle, Texts::capsLockDetail,
                                                           ShortcutKeys::capsLock, copy)
                                          : nullptr;
    ToggleSwitch *optionReturn = addShortcutRow(convert, QStringLiteral("optionReturnConversionSwitch"),
                                                Texts::optionReturnTitle, Texts::optionReturnDetail,
                                                ShortcutKeys::altReturn, copy);
    auto *menu = new FormSection(copy.text(Texts::actionMenuSection));
    ToggleSwitch *actionMenu =
        addShortcutRow(menu, QStringLiteral("capsLockActionMenuSwitch"), Texts::actionMenuTitle,
                       capsConverts ? Texts::actionMenuDetail : Texts::actionMenuDetailHere,
                       ShortcutKeys::actionMenuKeys(capsConverts), copy);
    m_layout->addWidget(convert);
    m_layout->addWidget(menu);
    m_layout->addStretch(1);

    using Shortcut = MacOnboardingFlow::ConvertShortcut;
    if (capsLock) {
        connect(capsLock, &ToggleSwitch::toggled, this,
                [this](bool on) { m_flow.setConvertShortcut(Shortcut::capsLock, on); });
    }
    connect(optionReturn, &ToggleSwitch::toggled, this,
            [this](bool on) { m_flow.setConvertShortcut(Shortcut::optionReturn, on); });
    connect(actionMenu, &ToggleSwitch::toggled, this, [this](bool on) { m_flow.setActionMenuEnabled(on); });

    // The switches show the settings as they are, also the second write
    // that turns the other conversion trigger back on; a switch that cannot
    // be turned off, or not changed at all, is out of use. Where Alt+Return
    // alone converts and is on, there is nothing to choose: the page says so
    // in place of the switches.
    const auto show = [this, capsConverts, subtitle, convert, capsLock, optionReturn,
                       actionMenu](const AISettings &settings) {
        for (const auto &[toggle, on] : {std::pair{capsLock, m_flow.showsConvertShortcutOn(Shortcut::capsLock)},
                                         std::pair{optionReturn, m_flow.showsConvertShortcutOn(Shortcut::optionReturn)},
                                         std::pair{actionMenu, settings.capsLockActionMenuEnabled}}) {
            if (!toggle)
                continue;
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(on);
        }
        if (capsLock)
            capsLock->setEnabled(!m_flow.isConvertShortcutLocked(Shortcut::capsLock));
        optionReturn->setEnabled(!m_flow.isConvertShortcutLocked(Shortcut::optionReturn));
        const bool nothingToChoose = !capsConverts && settings.optionReturnConversionEnabled;
        const MacCopy &copy = m_flow.copy();
        subtitle->setText(copy.text(capsConverts      ? Texts::shortcutsSubtitle
                                    : nothingToChoose ? Texts::shortcutsSubtitleHere
                                                      : Texts::shortcutsSubtitleTurnOnAltReturn));
        if (nothingToChoose && optionReturn->hasFocus())
            actionMenu->setFocus(Qt::OtherFocusReason);
        convert->setVisible(!nothingToChoose);
    };
    show(flow.settings().value());
    flow.settings().observe(this, [show](const AISettings &, const AISettings &after) { show(after); });
}

// ---- practice ----

MacOnboardingPracticePage::MacOnboardingPracticePage(MacOnboardingFlow &flow)
    : MacOnboardingPage(flow, 18),
      m_subtitle(secondary({})),
      m_field(new QPlainTextEdit),
      m_status(new QWidget),
      m_statusIcon(new SymbolView(QStringLiteral("circle"), 15, BrandColor::textSecondary)),
      m_statusText(new QLabel)
{
    setObjectName(QStringLiteral("onboardingPracticePage"));
    m_outcomesShown = flow.practiceOutcomeCount();
    const MacCopy &copy = flow.copy();
    setAccessibleName(copy.text(Texts::practiceTitle));
    m_layout->addWidget(pageTitle(copy.text(Texts::practiceTitle)));
    m_subtitle->setObjectName(QStringLiteral("practiceSubtitle"));
    m_layout->addWidget(m_subtitle);

    m_field->setObjectName(QStringLiteral("practiceField"));
    m_field->setAccessibleName(copy.text(Texts::practiceField));
    m_field->setFont(TextStyles::systemFont(19));
    m_field->setFrameShape(QFrame::NoFrame);
    // A field to convert a line in: Tab leaves it for the sheet's buttons.
    m_field->setTabChangesFocus(true);
    m_field->viewport()->setAutoFillBackground(false);
    // The frame behind it draws the fill; the field itself draws no base.
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->setPlainText(flow.practiceText());
    // The caret waits at the end of the text, ready for the Convert key.
    m_field->moveCursor(QTextCursor::End);
    new InputMethodEventsThatChangeNothing(m_field);
    m_layout->addWidget(new PracticeFieldFrame(m_field));

    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    // At the first line's height: a reason why nothing converts may wrap.
    status->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusText->setObjectName(QStringLiteral("practiceStatus"));
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setFont(TextStyles::font(TextStyle::body));
    m_statusText->setWordWrap(true);
    makeSelectable(m_statusText);
    status->addWidget(m_statusText, 1);
    m_layout->addWidget(m_status);
    m_layout->addWidget(secondary(MacOnboardingChecklist::practiceHint(flow.capsKeyConverts(), copy), TextStyle::callout));
    m_layout->addStretch(1);

    refresh();
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] { m_flow.setPracticeText(m_field->toPlainText()); });
    // Qt's IBus module tells the input method nothing when the focus moves
    // between the widgets of a window: the field says what it holds each
    // time it takes the focus, or the input method would go on from the
    // text of the page before.
    connect(qGuiApp, &QGuiApplication::focusObjectChanged, m_field, [field = m_field](QObject *focused) {
        if (focused == field)
            QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    });
    new DistinctFirstReport(m_field);
    // The input method writes only into the field that has the keyboard: an
    // action that ended while this one had it was this field's.
    connect(&flow, &MacOnboardingFlow::actionFinished, this, [this](quint8 status) {
        if (m_field->hasFocus())
            m_flow.takePracticeOutcome(status);
    });
}

QWidget *MacOnboardingPracticePage::nextControl() const
{
    return m_field;
}

void MacOnboardingPracticePage::refresh()
{
    m_subtitle->setText(
        MacOnboardingChecklist::practiceSubtitle(m_flow.settings().value(), m_flow.capsKeyConverts(), m_flow.copy()));
    // Converted (by the last outcome the input method told, else by the
    // field's text), else why nothing can convert here, else why nothing
    // converts now (another input source), else how the last action failed,
    // else waiting.
    const std::optional<MacOnboardingChecklist::PracticeOutcome> outcome = m_flow.practiceOutcome();
    const bool succeeded = outcome ? outcome->converted : m_flow.practiceSucceeded();
    const std::optional<QString> unreachable = succeeded ? std::nullopt : m_flow.practiceUnreachable();
    const std::optional<QString> otherSource = succeeded || unreachable ? std::nullopt : m_flow.practiceOtherSource();
    const bool newOutcome = m_flow.practiceOutcomeCount() != m_outcomesShown;
    m_outcomesShown = m_flow.practiceOutcomeCount();
    if (succeeded)
        showStatus(QStringLiteral("checkmark.circle.fill"), SystemColor::green, m_flow.copy().text(Texts::practiceCompleted),
                   SystemColor::green, newOutcome);
    else if (const std::optional<QString> warning = unreachable ? unreachable : otherSource)
        showStatus(QStringLiteral("exclamationmark.triangle.fill"), SystemColor::orange, *warning,
                   BrandColor::textPrimary, newOutcome);
    else if (outcome)
        showStatus(QStringLiteral("exclamationmark.triangle.fill"), SystemColor::red, outcome->text,
                   BrandColor::textPrimary, newOutcome, !outcome->toldAtCaret);
    else
        showStatus(QStringLiteral("circle"), BrandColor::textSecondary, m_flow.copy().text(Texts::practiceWaiting),
                   BrandColor::textSecondary, newOutcome);
    // Why the field cannot convert comes first, in place of the line that
    // asks to type in it; why it does not convert now comes under that line,
    // before the field; any other status stands under the field.
    m_subtitle->setVisible(!unreachable);
    const int wanted = m_layout->indexOf(m_subtitle) + (unreachable || otherSource ? 1 : 2);
    if (m_layout->indexOf(m_status) != wanted) {
        m_layout->removeWidget(m_status);
        m_layout->insertWidget(wanted, m_status);
    }
}

void MacOnboardingPracticePage::showStatus(const QString &symbol, ThemeColor symbolColor, const QString &text,
                                           ThemeColor textColor, bool newOutcome, bool announce)
{
    m_statusIcon->setSystemImage(symbol);
    m_statusIcon->setColor(symbolColor);
    // Read with the page as it is entered; each change after that is said
    // alone: announced in the guide, it would follow the guide's name and
    // the page's text again. Each outcome the input method tells is said
    // too, also one that equals the last, but once only with the converted
    // text it explains, whichever of the two came first.
    const bool changed = !m_statusText->text().isEmpty() && m_statusText->text() != text;
    bool news = changed;
    if (newOutcome) {
        news = changed || m_toldBeforeOutcome != text;
        m_toldBeforeOutcome.clear();
    } else if (changed) {
        m_toldBeforeOutcome = text;
    }
    m_statusText->setText(text);
    m_statusText->setAccessibleName(text);
    setThemeForeground(m_statusText, textColor);
    if (news && announce && isVisible())
        AnnouncedLabel::announceAlone(this, text);
}

} // namespace quill
