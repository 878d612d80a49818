/*
 * Lays out a setup summary from top to bottom: eyebrow, title, message, progress columns, buttons
 * and later footers. The constructor builds it all once from its arguments, with eyebrowRow and
 * progressColumn making the nested parts. The static functions turn a step's state into its label
 * and colours, and progressColumn draws on them for each step. The outer layout has no spacing of
 * its own, so gaps come from margins and explicit spacers, and a part left out leaves no gap
 * behind.
 */
#include "SituationSection.h"

#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quill {

namespace {

// A filled shape of one theme colour: the eyebrow's dot, a progress bar.
class ColorShape final : public QWidget {
public:
    ColorShape(ThemeColor color, bool round) : m_color(color), m_round(round) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up at each paint from the current palette, so a change of
        // appearance needs no new shape.
        painter.setBrush(BrandPalette::color(m_color, palette()));
        if (m_round)
            painter.drawEllipse(QRectF(rect()));
        else
            painter.drawRect(rect());
    }

private:
    ThemeColor m_color;
    bool m_round;
};

QWidget *eyebrowRow(const QString &eyebrow, const std::optional<ThemeColor> &tint)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("eyebrowRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    if (tint) {
        auto *dot = new ColorShape(*tint, true);
        dot->setObjectName(QStringLiteral("eyebrowDot"));
        dot->setFixedSize(8, 8);
        layout->addWidget(dot, 0, Qt::AlignVCenter);
    }
    // Without a tint there is no dot, and the text falls back to the secondary colour.
    layout->addWidget(makeLabel(eyebrow, TextStyles::font(TextStyle::caption, QFont::DemiBold),
                                tint.value_or(ThemeColor(BrandColor::textSecondary))),
                      0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// Builds one step's column: bar, label, then title. For steps that are done, current and pending,
// the labels read as a check mark, "02" and "03".
QWidget *progressColumn(qsizetype index, const SituationStep &step)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new ColorShape(SituationSection::barColor(step.state), false);
    // Only the height is fixed: the bar stretches to the column's width, so the bars of equal
    // columns form a broken line across the row.
    bar->setFixedHeight(2);
    layout->addWidget(bar);
    QLabel *label = makeLabel(SituationSection::stepLabel(index, step.state),
                              TextStyles::monospacedDigits(TextStyles::font(TextStyle::caption)),
                              SituationSection::stepLabelColor(step.state));
    label->setObjectName(QStringLiteral("stepLabel"));
    // The column has no spacing, so this margin is what separates the number from the bar.
    label->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(label);
    layout->addWidget(makeLabel(step.title, TextStyles::font(TextStyle::callout),
                                SituationSection::stepTitleColor(step.state), TextWrap::wrap));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return column;
}

} // namespace

SituationSection::SituationSection(const QString &eyebrow, std::optional<ThemeColor> tint, const QString &title,
                                   const QString &message, const QList<SituationStep> &progress,
                                   std::optional<SituationAction> action, std::optional<SituationAction> alternative,
                                   QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(eyebrowRow(eyebrow, tint));

    QLabel *titleLabel =
        makeLabel(title, TextStyles::font(TextStyle::title3, QFont::DemiBold), BrandColor::textPrimary, TextWrap::wrap);
    titleLabel->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(titleLabel);
    // A button in use carries the message as its description, read with it
    // where the keyboard lands: the message is then only drawn, or a screen
    // reader would read it twice.
    const bool described = action && action->enabled;
    // With no action, or a disabled one, the keyboard cannot land on the button, so the message
    // stays a label that a screen reader can read.
    QLabel *messageLabel = described
        ? makeDrawnOnlyLabel(message, TextStyles::font(TextStyle::body), BrandColor::textSecondary, TextWrap::wrap)
        : makeLabel(message, TextStyles::font(TextStyle::body), BrandColor::textSecondary, TextWrap::wrap);
    messageLabel->setContentsMargins(0, 3, 0, 0);
    layout->addWidget(messageLabel);

    if (!progress.isEmpty()) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("progressRow"));
        auto *columns = new QHBoxLayout(row);
        columns->setContentsMargins(0, 16, 0, 0);
        columns->setSpacing(10);
        // Columns are told apart by their position, so equal titles stay two steps.
        for (qsizetype i = 0; i < progress.size(); ++i)
            columns->addWidget(progressColumn(i, progress[i]), 1, Qt::AlignTop);
        layout->addWidget(row);
    }

    if (action) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        // Moves only `run` out of the action, so its title and enabled flag stay readable. The
        // actions are the constructor's own copies, so the caller's are untouched. The buttons
        // become children of the section once addLayout below takes their row.
        const auto add = [this, buttons](SituationAction &shown, BrandButtonStyle style, const QString &name) -> QWidget * {
            auto *button = new BrandButton(shown.title, style);
            button->setObjectName(name);
            button->setLarge(true);
            button->setEnabled(shown.enabled);
            connect(button, &QPushButton::clicked, this, [run = std::move(shown.run)] {
                if (run)
                    run();
            });
            buttons->addWidget(button);
            return button;
        };
        QWidget *button = add(*action, action->prominent ? BrandButtonStyle::prominent : BrandButtonStyle::bordered,
                              QStringLiteral("situationAction"));
        button->setAccessibleDescription(message);
        // An alternative appears only beside an action: given alone, it is ignored. It is bordered
        // whatever its own `prominent` says.
        if (alternative)
            add(*alternative, BrandButtonStyle::bordered, QStringLiteral("situationAlternative"));
        // Takes the spare width, so the buttons keep to the leading side.
        buttons->addStretch(1);
        layout->addSpacing(16);
        layout->addLayout(buttons);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// May be called more than once: each widget goes below the earlier ones with a gap of 12, and the
// section becomes its parent.
void SituationSection::addFooter(QWidget *widget)
{
    // The cast holds because the constructor installs a QVBoxLayout; another kind of layout there
    // would break this.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->addSpacing(12);
    layout->addWidget(widget);
}

QString SituationSection::stepLabel(qsizetype index, MacSetupProgressState state)
{
    if (state == MacSetupProgressState::done)
        return QStringLiteral("\u2713");
    // The cast makes the argument match %lld on platforms where qsizetype is narrower. Index 2
    // gives "03"; the width of two is a minimum, so index 99 gives "100".
    return QString::asprintf("%02lld", static_cast<long long>(index) + 1);
}

ThemeColor SituationSection::barColor(MacSetupProgressState state)
{
    // No default case, so the compiler can warn when a new state is not handled. Pending leaves
    // the switch and gets the return below, as would a value outside the enumeration.
    switch (state) {
    case MacSetupProgressState::done:
        return {BrandColor::textSecondary, 0.55};
    case MacSetupProgressState::current:
        return SystemColor::accent;
    case MacSetupProgressState::pending:
        break;
    }
    return {BrandColor::textSecondary, 0.18};
}

ThemeColor SituationSection::stepLabelColor(MacSetupProgressState state)
{
    switch (state) {
    case MacSetupProgressState::done:
        return BrandColor::textSecondary;
    case MacSetupProgressState::current:
        return SystemColor::accent;
    case MacSetupProgressState::pending:
        break;
    }
    // Quieter than a step done, and still readable text.
    return BrandColor::textTertiary;
}

// Only the current step's title stands out; done and pending share a colour here and are told
// apart by the bar and the label.
ThemeColor SituationSection::stepTitleColor(MacSetupProgressState state)
{
    return state == MacSetupProgressState::current ? BrandColor::textPrimary : BrandColor::textSecondary;
}

} // namespace quill
