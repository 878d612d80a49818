#include "MacBYOKPickerViews.h"

#include "app/account/model/AccountTexts.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/KitTexts.h"
#include "app/shell/kit/PlainButton.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quill {

namespace T = AccountPageTexts;

namespace {

// A whole-width plain button holding `content`.
PlainButton *rowButton(QLayout *content, int minimumHeight, const QString &objectName)
{
    auto *button = new PlainButton;
    button->setObjectName(objectName);
    button->setLayout(content);
    button->setMinimumHeight(minimumHeight);
    return button;
}

// A row of a choice of one: a screen reader reads a radio button, checked
// where it is `chosen` (the tick is only drawn).
void markChoice(PlainButton *row, bool chosen)
{
    row->setCheckable(true);
    row->setAutoExclusive(true);
    row->setChecked(chosen);
}

// Up and Down move between the rows, and between the first row and the
// control above the list (the model sheet's search field), if any.
class RowKeys final : public QObject {
public:
    RowKeys(QList<PlainButton *> rows, QObject *parent, QWidget *above = nullptr)
        : QObject(parent), m_rows(std::move(rows)), m_above(above)
    {
        for (PlainButton *row : m_rows)
            row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return false;
        const qsizetype at = m_rows.indexOf(static_cast<PlainButton *>(watched));
        const qsizetype next = at + (key == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && next >= 0 && next < m_rows.size())
            m_rows[next]->setFocus(Qt::TabFocusReason);
        else if (at == 0 && next < 0 && m_above)
            m_above->setFocus(Qt::BacktabFocusReason);
        return true;
    }

private:
    QList<PlainButton *> m_rows;
    QWidget *m_above;
};

} // namespace

MacBYOKProviderPickerView::MacBYOKProviderPickerView(SettingsBinding<AISettings> &settings, MacCopy copy,
                                                     std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_picker(settings, copy, std::move(dismiss))
{
    setObjectName(QStringLiteral("providerPicker"));
    setFixedSize(kSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(makeLabel(copy.text(T::chooseProvider), TextStyles::font(TextStyle::title2, QFont::DemiBold), BrandColor::textPrimary));
    titles->addWidget(makeLabel(copy.text(T::chooseProviderSubtitle), TextStyles::font(TextStyle::body), BrandColor::textSecondary));
    header->addLayout(titles);
    header->addStretch(1);
    auto *cancel = new BrandButton(copy.text(T::cancel), BrandButtonStyle::bordered);
    cancel->setAutoDefault(false);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_picker.cancel(); });
    header->addWidget(cancel, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(new BrandSeparator);

    auto *list = new QVBoxLayout;
    list->setContentsMargins(12, 8, 12, 8);
    QList<PlainButton *> rows;
    for (const ProviderPickerRow &row : m_picker.rows()) {
        auto *content = new QHBoxLayout;
        content->setSpacing(12);
        content->setContentsMargins(8, 4, 8, 4);
        content->addWidget(new SymbolView(row.symbolName, 18, BrandColor::textPrimary));
        auto *names = new QVBoxLayout;
        names->setSpacing(3);
        names->addWidget(makeDrawnOnlyLabel(row.name, TextStyles::font(TextStyle::body, QFont::DemiBold), BrandColor::textPrimary));
        names->addWidget(makeDrawnOnlyLabel(row.blurb, TextStyles::font(TextStyle::callout), BrandColor::textSecondary));
        content->addLayout(names);
        content->addStretch(1);
        content->addWidget(row.isActive ? new SymbolView(QStringLiteral("checkmark.circle.fill"), 16, BrandColor::success)
                                        : new SymbolView(QStringLiteral("circle"), 16, BrandColor::textTertiary));
        PlainButton *button = rowButton(content, 52, QStringLiteral("provider-") + rawValue(row.provider));
        // Read out as its labels read: a row holds no text of its own.
        button->setAccessibleName(row.name);
        button->setAccessibleDescription(row.blurb);
        button->setCurrent(row.isActive);
        markChoice(button, row.isActive);
        connect(button, &QPushButton::clicked, this, [this, provider = row.provider] { m_picker.selectProvider(provider); });
        list->addWidget(button);
        rows.append(button);
        if (row.isActive)
            m_currentRow = button;
        // Tab reaches only the current row, so a provider is chosen by moving
        // to it first, never by Tab and Space alone.
        button->setFocusPolicy(row.isActive ? Qt::StrongFocus : Qt::ClickFocus);
    }
    new RowKeys(rows, this);
    list->addStretch(1);
    layout->addLayout(list, 1);
}

void MacBYOKProviderPickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keyboard starts on the provider in use.
    if (m_currentRow)
        m_currentRow->setFocus(Qt::OtherFocusReason);
}

MacBYOKModelPickerView::MacBYOKModelPickerView(SettingsBinding<AISettings> &settings, BYOKProvider provider,
                                               QStringList models, QList<ModelPreset> verifiedModels, MacCopy copy,
                                               std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_picker(settings, provider, std::move(models), std::move(verifiedModels), std::move(dismiss)),
      m_copy(std::move(copy))
{
    setObjectName(QStringLiteral("modelPicker"));
    setFixedSize(kSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->addWidget(makeLabel(BYOKProviders::label(provider), TextStyles::font(TextStyle::title2, QFont::DemiBold),
                                BrandColor::textPrimary));
    header->addStretch(1);
    auto *done = new BrandButton(m_copy.text(T::done), BrandButtonStyle::bordered);
    done->setObjectName(QStringLiteral("doneButton"));
    // The sheet's default button: Return closes it from wherever nothing
    // else takes Return (the search field with no match).
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] { m_picker.done(); });
    header->addWidget(done);
    layout->addLayout(header);
    layout->addWidget(new BrandSeparator);

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("modelSearchField"));
    m_search->setPlaceholderText(m_copy.text(T::searchModels));
    // The placeholder goes once something is typed; the name stays.
    m_search->setAccessibleName(m_copy.text(T::searchModels));
    enableClearButton(m_search, m_copy.text(KitTexts::clearSearch));
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_picker.setSearchText(text);
        refreshRows();
    });
    m_search->installEventFilter(this);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(20, 10, 20, 6);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    auto *scroll = new QScrollArea;
    // Tab goes through the rows themselves; the area shows no focus of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    m_rowsLayout = new QVBoxLayout(holder);
    m_rowsLayout->setContentsMargins(20, 4, 20, 12);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
    refreshRows();
}

void MacBYOKModelPickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What the user types at once narrows the list.
    m_search->setFocus(Qt::OtherFocusReason);
}

bool MacBYOKModelPickerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_search || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *press = static_cast<QKeyEvent *>(event);
    if (press->key() == Qt::Key_Down && !m_rowButtons.isEmpty()) {
        // Down goes on from the search into the list.
        m_rowButtons.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    const bool enter = press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter;
    if (enter && !press->isAutoRepeat()) {
        if (const std::optional<QString> match = m_picker.returnChoice()) {
            m_picker.selectModel(*match);
            return true;
        }
        // A search that matches nothing keeps the sheet, which says so;
        // only an empty one lets Return reach Done.
        if (!m_picker.searchText().isEmpty())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MacBYOKModelPickerView::refreshRows()
{
    if (m_rows) {
        m_rows->setParent(nullptr);
        m_rows->deleteLater();
    }
    m_rows = new QWidget;
    m_rowButtons.clear();
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const QString selection = m_picker.selection();
    // A row titled by other than its id (a preset's label) shows the id below, unless told not to.
    const auto addRow = [&](const QString &title, const QString &id, bool preset, bool showsID = true) {
        auto *content = new QHBoxLayout;
        content->setSpacing(10);
        content->setContentsMargins(8, 4, 8, 4);
        const bool idLine = title != id && showsID;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(makeLabel(title, TextStyles::font(TextStyle::body), BrandColor::textPrimary));
        if (idLine)
            texts->addWidget(makeLabel(id, TextStyles::monospacedDigits(TextStyles::systemFont(10)), BrandColor::textSecondary));
        content->addLayout(texts);
        content->addStretch(1);
        if (preset)
            content->addWidget(makeLabel(m_copy.text(T::presetBadge), TextStyles::font(TextStyle::caption, QFont::Bold), BrandColor::success));
        if (selection == id)
            content->addWidget(new SymbolView(QStringLiteral("checkmark"), 13, BrandColor::textPrimary));
        PlainButton *button = rowButton(content, 36, QStringLiteral("model-") + id);
        markChoice(button, selection == id);
        button->setAccessibleName(title);
        QStringList details;
        if (idLine)
            details.append(id);
        if (preset)
            details.append(m_copy.text(T::presetBadge));
        button->setAccessibleDescription(details.join(u", "));
        connect(button, &QPushButton::clicked, this, [this, id] { m_picker.selectModel(id); });
        rows->addWidget(button);
        m_rowButtons.append(button);
    };
    const auto heading = [&](const BilingualText &text) {
        rows->addWidget(makeLabel(m_copy.text(text), TextStyles::font(TextStyle::caption, QFont::DemiBold), BrandColor::textTertiary));
    };
    const QList<ModelPreset> presets = m_picker.presetRows();
    if (!presets.isEmpty()) {
        heading(T::presetModels);
        for (const ModelPreset &preset : presets)
            addRow(preset.label, preset.model, true);
    }
    const QStringList others = m_picker.otherModels();
    if (!others.isEmpty()) {
        // "Other" only beside the presets' section.
        heading(presets.isEmpty() ? T::providerModels : T::otherModels);
        for (const QString &id : others)
            addRow(id, id, false);
    }
    if (presets.isEmpty() && others.isEmpty()) {
        QLabel *none = makeLabel(m_copy.text(T::noMatchingModels), TextStyles::font(TextStyle::body), BrandColor::textSecondary);
        none->setObjectName(QStringLiteral("noMatchingModels"));
        rows->addWidget(none);
    }
    if (const std::optional<QString> typed = m_picker.typedModel()) {
        rows->addSpacing(6);
        addRow(m_copy.text(T::useTypedModel).arg(*typed), *typed, false, false);
        // Not a model of the list but an action on what was typed: it wears
        // a button's face, as wide as its words, led by an arrow.
        PlainButton *use = m_rowButtons.last();
        // A screen reader reads a push button, not one of the choices.
        use->setCheckable(false);
        use->setBordered(true);
        use->setCornerRadius(6);
        static_cast<QBoxLayout *>(use->layout())
            ->insertWidget(0, new SymbolView(QStringLiteral("arrow.right"), 12, BrandColor::textPrimary));
        // Within the list's width (the sheet's, less the rows' margins and a scroll bar).
        use->setFixedWidth(std::min(use->layout()->sizeHint().width(), kSize.width() - 60));
        rows->setAlignment(use, Qt::AlignLeft);
    }
    rows->addStretch(1);
    new RowKeys(m_rowButtons, m_rows, m_search);
    m_rowsLayout->addWidget(m_rows);
}

} // namespace quill
