/*
 * Builds the replacement diagnostics page once and keeps it in step with its page model. Controls
 * never change the page's data themselves: each one calls the model, and the model's changed
 * signal leads back to modelChanged, which copies the state into the fixed widgets and decides
 * whether the two lists must be redrawn. The rows are throwaway widgets, built from the copies in
 * m_drawnProfiles and m_drawnHistory, so anything a row must remember between redraws, such as
 * being expanded, has to live in the model. Showing and hiding the page tells the model when to
 * begin and when to stop following the store.
 */
#include "ReplacementDebugSettingsView.h"

#include "app/setup/model/ReplacementDebugTexts.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/ChoiceComboBox.h"
#include "app/shell/kit/FormSection.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/SettingsPage.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace quill {

namespace T = ReplacementDebugTexts;

namespace {

// A text on a capsule of its own colour at low opacity.
class Badge final : public QLabel {
public:
    Badge(const QString &text, ThemeColor color) : m_color(std::move(color))
    {
        setText(text);
        setFont(TextStyles::font(TextStyle::caption, QFont::Medium));
        setContentsMargins(7, 3, 7, 3);
        setObjectName(QStringLiteral("statusBadge"));
    }

protected:
    // The capsule goes down first and QLabel then paints the text over it. The corner radius is
    // half the height, so the ends are full half circles at any font size: a badge 20 pixels high
    // gets a radius of 10.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, so the badge follows a change of palette without
        // being told.
        const QColor ink = BrandPalette::color(m_color, palette());
        QColor fill = ink;
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        // QLabel draws its text in the palette's WindowText colour, so the ink has to be in place
        // before the base class paints. Text and capsule then share one hue, the capsule at 12
        // percent opacity.
        QPalette inked = palette();
        inked.setColor(QPalette::WindowText, ink);
        setPalette(inked);
        QLabel::paintEvent(event);
    }

private:
    ThemeColor m_color;
};

// A rounded box behind the input and output texts.
class TextBox final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BrandPalette::color(ThemeColor(BrandColor::textPrimary, 0.04), palette()));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later. The return after it covers a value that matches none of the cases.
ThemeColor badgeColor(ReplacementDebugStatus status)
{
    switch (status) {
    case ReplacementDebugStatus::pending:
    case ReplacementDebugStatus::sent:
        return SystemColor::orange;
    case ReplacementDebugStatus::verified:
        return SystemColor::green;
    case ReplacementDebugStatus::failed:
    case ReplacementDebugStatus::ambiguous:
        return SystemColor::red;
    case ReplacementDebugStatus::notWritten:
        return BrandColor::textSecondary;
    }
    return BrandColor::textSecondary;
}

// Cuts a text to `maxLines` lines, the last one ending in "…" when cut.
QString limitLines(const QString &text, int maxLines)
{
    // Only line breaks in the text count, not the lines that wrapping adds on screen. With
    // maxLines 3, a text of five lines keeps its first three and the mark follows the third
    // directly, while a text of exactly three comes back unchanged. A closing line break counts as
    // one more, empty line, so three lines that end in a break are cut as well.
    const QStringList lines = text.split(u'\n');
    if (lines.size() <= maxLines)
        return text;
    return lines.mid(0, maxLines).join(u'\n') + u'\u2026';
}

// Returns a widget without a parent; the layout the caller adds it to takes it over. `digits`
// picks figures of equal width, so a count does not shift its neighbours as it goes up.
QWidget *labelledValue(const QString &label, const QString &value, bool digits)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(makeLabel(label, TextStyles::font(TextStyle::caption), BrandColor::textSecondary));
    QFont font = TextStyles::font(TextStyle::callout, QFont::Medium);
    if (digits)
        font = TextStyles::monospacedDigits(font);
    layout->addWidget(makeLabel(value, font, BrandColor::textPrimary));
    return box;
}

// Takes the first item until none is left, since takeAt moves the rest up by one. Only items that
// hold a widget directly lose their content here, so the lists must be filled with addWidget and
// not with nested layouts.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A click inside a row, on its chevron or its policy picker, can be what leads to this
        // redraw. The widget is therefore deleted once control is back in the event loop, after
        // its signal has returned; the layout item has no such tie and goes at once.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// The members are initialised in the order the header declares them, and `copy` has been moved
// from by the time the later ones are set up. The titles and the button text therefore come from
// m_copy, which must stay declared before the widgets that use it. The two list layouts start
// without a parent and are owned once setLayout hands them to their container widgets below.
ReplacementDebugSettingsView::ReplacementDebugSettingsView(MacCopy copy, ReplacementDebugStore store,
                                                           Scheduler &scheduler, QWidget *parent)
    : QWidget(parent), m_copy(std::move(copy)), m_model(std::move(store), scheduler),
      m_page(new SettingsPage(m_copy.text(T::pageTitle), m_copy.text(T::pageSubtitle))), m_switch(new ToggleSwitch),
      m_field(new QLineEdit), m_add(new BrandButton(m_copy.text(T::addButton), BrandButtonStyle::bordered)),
      m_historyCount(makeLabel(QStringLiteral("0"), TextStyles::monospacedDigits(TextStyles::font(TextStyle::caption)),
                               BrandColor::textSecondary)),
      m_profiles(new QVBoxLayout), m_history(new QVBoxLayout)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    auto *recording = new FormSection(m_copy.text(T::recordingHeader), m_copy.text(T::recordingFooter));
    auto *switchRow = new QWidget;
    auto *switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(14);
    switchLayout->addLayout(makeTitleOverDetail(m_copy.text(T::switchTitle), m_copy.text(T::switchExplanation), 3), 1);
    m_switch->setObjectName(QStringLiteral("replacementDebugSwitch"));
    m_switch->setAccessibleName(m_copy.text(T::switchTitle));
    switchLayout->addWidget(m_switch, 0, Qt::AlignVCenter);
    // Only a toggle by the user should arrive here; modelChanged silences the switch while it
    // writes the model's value into it.
    QObject::connect(m_switch, &ToggleSwitch::toggled, this, [this](bool on) { m_model.setDiagnosticsEnabled(on); });
    recording->addRow(switchRow);
    m_page->addGroup(recording);

    // The section's own header text stays empty because a header widget is set below, which has
    // room for the refresh button beside the title. The history section does the same for its
    // count.
    auto *policies = new FormSection({}, m_copy.text(T::policyFooter));
    auto *policiesHeader = new QWidget;
    auto *headerLayout = new QHBoxLayout(policiesHeader);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->addWidget(makeLabel(m_copy.text(T::policiesHeader), TextStyles::font(TextStyle::callout, QFont::Medium),
                                      BrandColor::textSecondary));
    headerLayout->addStretch();
    auto *refresh = new BrandButton(m_copy.text(T::refresh), BrandButtonStyle::bordered);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    QObject::connect(refresh, &QPushButton::clicked, this, [this] { m_model.reload(); });
    headerLayout->addWidget(refresh);
    policies->setHeaderWidget(policiesHeader);
    auto *addRow = new QWidget;
    auto *addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->setSpacing(8);
    m_field->setObjectName(QStringLiteral("bundleIdentifierField"));
    m_field->setPlaceholderText(m_copy.text(T::addPlaceholder));
    addLayout->addWidget(m_field, 1);
    m_add->setObjectName(QStringLiteral("addBundleButton"));
    addLayout->addWidget(m_add);
    // textEdited is sent for the user's typing but not for setText, so the text modelChanged
    // writes into the field does not come back to the model as an edit.
    QObject::connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setNewBundleIdentifier(text); });
    // Return calls addBundle whether or not the button is enabled, so a condition on adding cannot
    // rest on the button's state alone.
    QObject::connect(m_field, &QLineEdit::returnPressed, this, [this] { m_model.addBundle(); });
    QObject::connect(m_add, &QPushButton::clicked, this, [this] { m_model.addBundle(); });
    policies->addRow(addRow);
    auto *profiles = new QWidget;
    profiles->setLayout(m_profiles);
    m_profiles->setContentsMargins(0, 0, 0, 0);
    m_profiles->setSpacing(8);
    policies->addRow(profiles);
    m_page->addGroup(policies);

    auto *history = new FormSection({}, m_copy.text(T::historyFooter));
    auto *historyHeader = new QWidget;
    auto *historyHeaderLayout = new QHBoxLayout(historyHeader);
    historyHeaderLayout->setContentsMargins(0, 0, 0, 0);
    historyHeaderLayout->addWidget(makeLabel(m_copy.text(T::historyHeader), TextStyles::font(TextStyle::callout, QFont::Medium),
                                             BrandColor::textSecondary));
    historyHeaderLayout->addStretch();
    m_historyCount->setObjectName(QStringLiteral("historyCount"));
    historyHeaderLayout->addWidget(m_historyCount);
    history->setHeaderWidget(historyHeader);
    auto *events = new QWidget;
    events->setLayout(m_history);
    m_history->setContentsMargins(0, 0, 0, 0);
    m_history->setSpacing(8);
    history->addRow(events);
    m_page->addGroup(history);

    auto *clear = new FormSection;
    auto *clearButton = new BrandButton(m_copy.text(T::clearButton), BrandButtonStyle::bordered);
    clearButton->setObjectName(QStringLiteral("clearDiagnosticsButton"));
    // Starts from the button's own palette and replaces just the text colour, so the rest of its
    // look stays that of the other bordered buttons. The red is resolved here once, not at each
    // paint.
    QPalette destructive = clearButton->palette();
    destructive.setColor(QPalette::ButtonText, BrandPalette::color(ThemeColor(SystemColor::red), palette()));
    clearButton->setPalette(destructive);
    QObject::connect(clearButton, &QPushButton::clicked, this, [this] { m_model.clear(); });
    auto *clearRow = new QWidget;
    auto *clearLayout = new QHBoxLayout(clearRow);
    clearLayout->setContentsMargins(0, 0, 0, 0);
    clearLayout->addWidget(clearButton);
    clearLayout->addStretch();
    clear->addRow(clearRow);
    m_page->addGroup(clear);

    // Connected before the first call, so no change is missed in between. That first call fills
    // the switch, the field and the count, and it draws the lists even when both are empty,
    // because m_drawn is still false.
    QObject::connect(&m_model, &ReplacementDebugPageModel::changed, this, [this] { modelChanged(); });
    modelChanged();
}

void ReplacementDebugSettingsView::showEvent(QShowEvent *event)
{
    // The base class handles the event first and the model starts afterwards; hideEvent runs the
    // two in the opposite order. Each appear is thus paired with a disappear when the page is
    // left.
    QWidget::showEvent(event);
    m_model.appear();
}

void ReplacementDebugSettingsView::hideEvent(QHideEvent *event)
{
    m_model.disappear();
    QWidget::hideEvent(event);
}

// Runs after every change the model reports, however small. The fixed controls are updated each
// time, which is cheap, while the lists are compared first with what they show.
void ReplacementDebugSettingsView::modelChanged()
{
    {
        // Without the blocker, setChecked would send toggled, and the value just read from the
        // model would be handed back to it as if the user had chosen it.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_model.diagnosticsEnabled());
    }
    // setText moves the cursor to the end and drops the selection and the undo history. While the
    // user types, the model already holds the same text, so the field is left alone; it is written
    // when the model changed the text itself.
    if (m_field->text() != m_model.newBundleIdentifier())
        m_field->setText(m_model.newBundleIdentifier());
    m_add->setEnabled(m_model.canAddBundle());
    m_historyCount->setText(QString::number(m_model.history().size()));

    // One flag for each event, in the order of the history. Opening a row changes no event, so the
    // history alone would compare equal: with two events, opening the second turns {false, false}
    // into {false, true}, and that difference causes the redraw.
    QList<bool> expansion;
    for (const ReplacementDebugEvent &event : m_model.history())
        expansion.append(m_model.isExpanded(event.id));
    // m_drawn matters for the first call. Empty lists from the model equal the empty members, so
    // without it the page would return here and the texts for empty lists would never be shown.
    if (m_drawn && m_drawnProfiles == m_model.profiles() && m_drawnHistory == m_model.history()
        && m_drawnExpansion == expansion)
        return;
    // Stored before drawLists runs, because drawLists reads its rows from these copies and not
    // from the model.
    m_drawnProfiles = m_model.profiles();
    m_drawnHistory = m_model.history();
    m_drawnExpansion = expansion;
    m_drawn = true;
    drawLists();
}

// Draws both lists again even when just one of them changed. An empty list gets a line of text in
// place of rows, so the section is never blank.
void ReplacementDebugSettingsView::drawLists()
{
    clearLayout(m_profiles);
    clearLayout(m_history);
    if (m_drawnProfiles.isEmpty()) {
        m_profiles->addWidget(makeLabel(m_copy.text(T::emptyProfiles), TextStyles::font(TextStyle::callout),
                                        BrandColor::textSecondary, TextWrap::wrap));
    }
    for (const ReplacementDebugHostProfile &profile : m_drawnProfiles)
        m_profiles->addWidget(profileRow(profile));
    if (m_drawnHistory.isEmpty()) {
        m_history->addWidget(makeLabel(m_copy.text(T::emptyHistory), TextStyles::font(TextStyle::callout),
                                       BrandColor::textSecondary, TextWrap::wrap));
    }
    for (const ReplacementDebugEvent &event : m_drawnHistory)
        m_history->addWidget(historyRow(event));
}

QWidget *ReplacementDebugSettingsView::statusBadge(ReplacementDebugStatus status)
{
    return new Badge(statusText(status, m_copy), badgeColor(status));
}

// Both blocks are always made, each with its label; displayText supplies what stands for a text
// that is absent. The limit holds for each block by itself, so maxLines 3 allows three lines of
// input and three of output, before wrapping.
QWidget *ReplacementDebugSettingsView::textBox(const std::optional<QString> &input,
                                               const std::optional<QString> &output, int maxLines)
{
    auto *box = new TextBox;
    box->setObjectName(QStringLiteral("textBox"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    const QList<std::pair<BilingualText, std::optional<QString>>> blocks{{T::inputLabel, input}, {T::outputLabel, output}};
    for (const auto &[label, text] : blocks) {
        auto *block = new QVBoxLayout;
        block->setSpacing(2);
        block->addWidget(makeLabel(m_copy.text(label), TextStyles::font(TextStyle::caption, QFont::DemiBold),
                                   BrandColor::textSecondary));
        QFont mono = TextStyles::monospacedDigits(TextStyles::font(TextStyle::caption));
        block->addWidget(makeSelectable(makeLabel(limitLines(displayText(text, m_copy), maxLines), mono,
                                              BrandColor::textPrimary, TextWrap::wrap)));
        layout->addLayout(block);
    }
    return box;
}

QWidget *ReplacementDebugSettingsView::profileRow(const ReplacementDebugHostProfile &profile)
{
    const QLocale locale;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("profileRow"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(makeSelectable(makeLabel(profile.bundleIdentifier,
                                        TextStyles::monospacedDigits(TextStyles::font(TextStyle::body)),
                                        BrandColor::textPrimary)));
    top->addStretch();
    if (profile.lastStatus)
        top->addWidget(statusBadge(*profile.lastStatus));
    layout->addLayout(top);

    auto *policyRow = new QHBoxLayout;
    QLabel *policyLabel = makeLabel(m_copy.text(T::policyLabel), TextStyles::font(TextStyle::body), BrandColor::textPrimary);
    policyRow->addWidget(policyLabel);
    auto *picker = new ChoiceComboBox;
    labelComboBox(policyLabel, picker);
    picker->setObjectName(QStringLiteral("policyPicker"));
    // Each item carries the raw value of its policy as data, so the handler below turns a choice
    // back into a policy without relying on the item's text or position.
    for (ReplacementDebugOverride policy : allCases<ReplacementDebugOverride>())
        picker->addItem(overrideText(policy, m_copy), rawValue(policy));
    // The picker always reads Automatic: nothing reads the stored policy.
    picker->setCurrentIndex(0);
    // Copied for the handler, because `profile` refers to an element of m_drawnProfiles, which the
    // next change replaces while this row may still exist.
    const QString identifier = profile.bundleIdentifier;
    QObject::connect(picker, &QComboBox::activated, this, [this, picker, identifier](int index) {
        // Read from the chosen item before the picker is set back. Data that matches no policy
        // gives an empty optional, and the model is then not called.
        const std::optional<ReplacementDebugOverride> policy =
            fromRawValue<ReplacementDebugOverride>(picker->itemData(index).toString());
        {
            // The picker returns to its first item before the model hears of the choice, since
            // that call may lead to a redraw that discards this row. The blocker keeps the step
            // back from being announced as a change of index.
            const QSignalBlocker quiet(picker);
            picker->setCurrentIndex(0);
        }
        if (policy)
            m_model.chooseOverride(identifier, *policy);
    });
    policyRow->addWidget(picker);
    policyRow->addStretch();
    layout->addLayout(policyRow);

    const QString none = m_copy.text(T::none);
    auto *values = new QHBoxLayout;
    values->setSpacing(14);
    values->addWidget(labelledValue(m_copy.text(T::lastPath), profile.lastPath ? pathText(*profile.lastPath, m_copy) : none, false));
    values->addWidget(labelledValue(m_copy.text(T::lastResult),
                                    profile.lastStatus ? statusText(*profile.lastStatus, m_copy) : none, false));
    // The last path that was verified is separate from the last path used, so the two can differ,
    // and its absence has a wording of its own instead of the general one for no value.
    values->addWidget(labelledValue(m_copy.text(T::verifiedSuitable),
                                    profile.lastVerifiedPath ? pathText(*profile.lastVerifiedPath, m_copy)
                                                             : m_copy.text(T::notConfirmed),
                                    false));
    values->addStretch();
    layout->addLayout(values);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(14);
    counts->addWidget(labelledValue(m_copy.text(T::rangeVerified), countText(profile.rangeVerifiedCount, locale), true));
    counts->addWidget(labelledValue(m_copy.text(T::syntheticVerified), countText(profile.caretDeleteVerifiedCount, locale), true));
    counts->addWidget(labelledValue(m_copy.text(T::notWritten), countText(profile.notWrittenCount, locale), true));
    // One figure text covers two outcomes, put together by failedOrAmbiguousText; the object name
    // lets this value be found among its neighbours.
    QWidget *failed = labelledValue(m_copy.text(T::failedOrAmbiguous), failedOrAmbiguousText(profile, locale), true);
    failed->setObjectName(QStringLiteral("failedOrAmbiguous"));
    counts->addWidget(failed);
    counts->addStretch();
    layout->addLayout(counts);

    if (profile.lastReason) {
        layout->addWidget(makeSelectable(makeLabel(m_copy.text(T::reasonLabel) + *profile.lastReason,
                                               TextStyles::font(TextStyle::caption), BrandColor::textSecondary,
                                               TextWrap::wrap)));
    }
    // One of the two texts is enough for the box. With neither, the row ends without it.
    if (profile.lastInput || profile.lastOutput)
        layout->addWidget(textBox(profile.lastInput, profile.lastOutput, 3));
    return row;
}

// Takes the event from the drawn copy but asks the model whether it is expanded. Both agree
// because modelChanged records the flags and draws in the same call.
QWidget *ReplacementDebugSettingsView::historyRow(const ReplacementDebugEvent &event)
{
    const bool expanded = m_model.isExpanded(event.id);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("historyRow"));
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(makeSelectable(makeLabel(event.bundleIdentifier,
                                          TextStyles::monospacedDigits(TextStyles::font(TextStyle::callout)),
                                          BrandColor::textPrimary)));
    const QLocale locale;
    // Date and time are both taken from the local time, so they pass midnight together: an event
    // at 23:30 UTC carries the next day's date in a zone one hour ahead. The date follows the
    // locale's short form, while the time keeps the 24-hour pattern with seconds, which tells
    // apart events close to each other.
    const QString date = locale.toString(event.createdAt.toLocalTime().date(), QLocale::ShortFormat) + u' '
        + locale.toString(event.createdAt.toLocalTime().time(), QStringLiteral("HH:mm:ss"));
    names->addWidget(makeLabel(date, TextStyles::font(TextStyle::caption), BrandColor::textSecondary));
    top->addLayout(names);
    top->addStretch();
    top->addWidget(statusBadge(event.status));
    auto *chevron = new QToolButton;
    chevron->setObjectName(QStringLiteral("expandButton"));
    chevron->setAutoRaise(true);
    chevron->setToolTip(m_copy.text(T::expandTooltip));
    chevron->setAccessibleName(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    auto *chevronLayout = new QHBoxLayout(chevron);
    chevronLayout->setContentsMargins(2, 2, 2, 2);
    chevronLayout->addWidget(new SymbolView(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 11,
                                            BrandColor::textSecondary));
    chevron->setFixedSize(20, 20);
    // The handler keeps the id by value, as the event it came from can be replaced before the
    // click. toggleExpansion changes the model only; the row with the other chevron comes from the
    // redraw that follows.
    const QUuid id = event.id;
    QObject::connect(chevron, &QToolButton::clicked, this, [this, id] { m_model.toggleExpansion(id); });
    top->addWidget(chevron);
    layout->addLayout(top);

    auto *path = new QHBoxLayout;
    path->setSpacing(10);
    path->addWidget(makeLabel(pathText(event.path, m_copy), TextStyles::font(TextStyle::caption, QFont::Medium),
                              BrandColor::textPrimary));
    path->addWidget(makeSelectable(makeLabel(event.reason, TextStyles::font(TextStyle::caption), BrandColor::textSecondary)));
    path->addStretch();
    layout->addLayout(path);

    // An expanded row shows the box even when both texts are absent. A collapsed one says that
    // there is no text, or shows a short preview when at least one of the two exists.
    if (expanded) {
        layout->addWidget(textBox(event.input, event.output, 20));
    } else if (!event.input && !event.output) {
        layout->addWidget(makeLabel(m_copy.text(T::noText), TextStyles::font(TextStyle::caption), BrandColor::textTertiary));
    } else {
        QLabel *preview = makeLabel(previewText(event, m_copy), TextStyles::font(TextStyle::caption),
                                    BrandColor::textSecondary, TextWrap::wrap);
        preview->setObjectName(QStringLiteral("historyPreview"));
        // Caps the wrapped preview at two lines of its own font plus two spare pixels: a line
        // spacing of 15 gives 32. Text beyond that is clipped, and expanding the row shows more.
        preview->setMaximumHeight(preview->fontMetrics().lineSpacing() * 2 + 2);
        layout->addWidget(preview);
    }
    return row;
}

} // namespace quill
