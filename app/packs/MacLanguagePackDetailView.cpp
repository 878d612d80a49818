/*
 * Shows the words of one pack with a search field, a row count and a switch that enables the pack.
 * Typing and switching go to the detail model; its changed signal runs refresh, which takes one
 * listing and updates the count, the body, the rows and the switch from it. The body is a stack of
 * two empty states and the list, of which one shows at a time. The list model holds the rows, and
 * the delegate paints them from separate roles for input and output.
 */
#include "MacLanguagePackDetailView.h"

#include "app/packs/model/LanguagePackTexts.h"
#include "app/shell/kit/BrandButton.h"
#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/KitTexts.h"
#include "app/shell/kit/SymbolView.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/kit/ToggleSwitch.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quill {

// The rows of the list.
class WordListRows final : public QAbstractListModel {
public:
    using Row = MacLanguagePackPreview::Row;
    // The output alone, for the delegate and the copy shortcut. The input alone is under EditRole,
    // and both together are under DisplayRole.
    static constexpr int kOutputRole = Qt::UserRole + 1;

    void setRows(QList<Row> rows)
    {
        // refresh calls this on every change of the model, even when the rows are the same. A
        // reset makes the view drop its selection and current row, so it is kept for rows that
        // really differ.
        if (rows == m_rows)
            return;
        // The rows may change only between these two calls, which tell the view to discard the
        // indexes it holds.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    // The list is flat: a valid parent is itself a row and has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // "teh" and "the" read as "teh → the". Both values go into one arg call, so a "%2"
            // inside the input stays as it is instead of being replaced by the output.
            return QStringLiteral("%1 → %2").arg(row.input, row.output);
        case Qt::EditRole:
            return row.input;
        case kOutputRole:
            return row.output;
        default:
            return {};
        }
    }

private:
    QList<Row> m_rows;
};

namespace {

// One row: the input in a monospaced column 190 to 240 wide, an arrow, the
// output in medium weight; 3 above and below.
class WordListDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // sizeHint and paint both take their fonts from these two functions, so a row is measured with
    // the fonts it is drawn in.
    static QFont inputFont() { return TextStyles::monospacedDigits(TextStyles::systemFont(12.5)); }
    static QFont outputFont() { return TextStyles::systemFont(13, QFont::Medium); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        const int line = std::max(QFontMetrics(inputFont()).height(), QFontMetrics(outputFont()).height());
        return {0, line + 6 + 6};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        // The view paints its rows with the same painter, so font and pen are put back at the end.
        painter->save();
        // The selection fills the whole row, before the inset that applies to the contents.
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, BrandPalette::color(BrandColor::subtleFill, palette));
        const QRect area = option.rect.adjusted(12, 3, -12, -3);

        const QString input = index.data(Qt::EditRole).toString();
        const QString output = index.data(WordListRows::kOutputRole).toString();
        const QFontMetrics inputMetrics(inputFont());
        // An input 120 wide gets a column of 190, one of 215 keeps 215, and one of 300 is cut to
        // 240 with an ellipsis. Outputs behind short inputs therefore line up.
        const int inputWidth = std::clamp(inputMetrics.horizontalAdvance(input), 190, 240);
        // Centres the input's ascent and descent in the area. With top 3, height 23, ascent 13 and
        // descent 4 the baseline is 3 + 32 / 2 = 19, so the text runs from 6 to 23 with 3 free on
        // either side. The output is drawn on the same baseline, though its font is larger.
        const int baseline = area.top() + (area.height() + inputMetrics.ascent() - inputMetrics.descent()) / 2;

        painter->setFont(inputFont());
        painter->setPen(BrandPalette::color(BrandColor::textSecondary, palette));
        painter->drawText(QPoint(area.left(), baseline), inputMetrics.elidedText(input, Qt::ElideRight, inputWidth));

        // With the area starting at 12 and a column of 190, the arrow stands at 216 and the output
        // starts at 240.
        int x = area.left() + inputWidth + 14;
        // The image is made for the device's pixel ratio and drawn into a rectangle of 10 by 10
        // logical pixels, which keeps it sharp on a scaled display.
        const QImage arrow = SymbolRegistry::image(u"arrow.right", 10,
                                                   BrandPalette::color(BrandColor::textTertiary, palette),
                                                   painter->device()->devicePixelRatioF());
        painter->drawImage(QRect(x, area.top() + (area.height() - 10) / 2, 10, 10), arrow);
        x += 10 + 14;

        const QFontMetrics outputMetrics(outputFont());
        painter->setFont(outputFont());
        painter->setPen(BrandPalette::color(BrandColor::textPrimary, palette));
        // In a very narrow row x can lie beyond the right edge; the width is then 0 rather than
        // negative.
        painter->drawText(QPoint(x, baseline),
                          outputMetrics.elidedText(output, Qt::ElideRight, std::max(0, area.right() - x)));
        painter->restore();
    }
};

} // namespace

// The platform's empty-state view: a large symbol, a title and a line
// below, centred.
class PackEmptyState final : public QWidget {
public:
    PackEmptyState(const QString &systemImage, const QString &title, const QString &description)
        : m_title(makeLabel(title, TextStyles::font(TextStyle::title3, QFont::DemiBold), BrandColor::textPrimary,
                            TextWrap::wrap))
    {
        m_title->setAlignment(Qt::AlignCenter);
        QLabel *detail = makeLabel(description, TextStyles::font(TextStyle::callout), BrandColor::textSecondary,
                                   TextWrap::wrap);
        detail->setAlignment(Qt::AlignCenter);
        auto *layout = new QVBoxLayout(this);
        layout->setSpacing(8);
        // Equal stretches here and at the end keep the block centred vertically at any height.
        layout->addStretch(1);
        layout->addWidget(new SymbolView(systemImage, 40, BrandColor::textTertiary), 0, Qt::AlignHCenter);
        layout->addSpacing(4);
        layout->addWidget(m_title);
        layout->addWidget(detail);
        layout->addStretch(1);
    }

    void setTitle(const QString &title) { m_title->setText(title); }
    QString title() const { return m_title->text(); }

private:
    // Kept because the title of the "no results" state changes with the model; the other labels
    // are set once.
    QLabel *m_title;
};

MacLanguagePackDetailView::MacLanguagePackDetailView(LexiconCatalogItem item, LexiconPackStore packs, MacCopy copy,
                                                     QWidget *parent)
    : QWidget(parent),
      m_model(new LanguagePackDetailModel(std::move(item), std::move(packs), copy, QLocale(), this)),
      m_count(makeLabel({}, TextStyles::monospacedDigits(TextStyles::systemFont(12)), BrandColor::textTertiary)),
      m_search(new QLineEdit),
      m_body(new QStackedWidget),
      m_notDownloaded(new PackEmptyState(QStringLiteral("arrow.down.circle"),
                                         copy.text(LanguagePackTexts::notDownloadedTitle),
                                         copy.text(LanguagePackTexts::notDownloadedDescription))),
      m_noResults(new PackEmptyState(QStringLiteral("text.magnifyingglass"), {},
                                     copy.text(LanguagePackTexts::noResultsDescription))),
      m_list(new QListView),
      m_rows(new WordListRows),
      m_switch(new ToggleSwitch)
{
    setObjectName(QStringLiteral("languagePackDetail"));
    setMinimumSize(kMinimumSize);
    // A view does not take ownership of its model, so the rows are given this widget as parent to
    // be deleted with it.
    m_rows->setParent(this);

    // Title, row count and "Done".
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(makeLabel(m_model->title(), TextStyles::font(TextStyle::title2, QFont::DemiBold),
                                BrandColor::textPrimary, TextWrap::wrap));
    titles->addWidget(m_count);
    m_count->setObjectName(QStringLiteral("wordListCount"));
    auto *done = new BrandButton(copy.text(LanguagePackTexts::done), BrandButtonStyle::bordered);
    done->setObjectName(QStringLiteral("doneButton"));
    // Return in the search field searches; Escape (the sheet's cancel) or a click closes.
    done->setAutoDefault(false);
    // Rejecting the dialog takes the same way out as Escape, so its finished signal is emitted and
    // whoever opened the sheet learns of the end. Outside a dialog the window is simply closed.
    connect(done, &QPushButton::clicked, this, [this] {
        if (auto *dialog = qobject_cast<QDialog *>(window()))
            dialog->reject();
        else
            window()->close();
    });
    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 18, 22, 18);
    header->setSpacing(14);
    header->addLayout(titles, 1);
    // Reads the spacing, so it has to come after setSpacing: with 14 the value is 12 - 14 = -2.
    header->addSpacing(12 - header->spacing());
    header->addWidget(done, 0, Qt::AlignVCenter);

    // Search and rows.
    m_search->setObjectName(QStringLiteral("wordListSearch"));
    m_search->setPlaceholderText(copy.text(LanguagePackTexts::searchPlaceholder));
    // The placeholder goes once something is typed; the name stays.
    m_search->setAccessibleName(copy.text(LanguagePackTexts::searchPlaceholder));
    enableClearButton(m_search, copy.text(KitTexts::clearSearch));
    m_notDownloaded->setObjectName(QStringLiteral("wordListNotDownloaded"));
    m_noResults->setObjectName(QStringLiteral("wordListNoResults"));
    m_list->setObjectName(QStringLiteral("wordList"));
    m_list->setModel(m_rows);
    // The list does not own its delegate either; as its child the delegate is deleted with it.
    m_list->setItemDelegate(new WordListDelegate(m_list));
    // Holds because the row height depends on the two fixed fonts and not on the text. The view
    // can then measure one row instead of a whole word list.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Copies the output alone, where the item view's own copy key would take the display text with
    // input and arrow. The shortcut works only while the list has the focus, so copying in the
    // search field still copies the field's text.
    auto *copyOutput = new QAction(m_list);
    copyOutput->setShortcut(QKeySequence::Copy);
    copyOutput->setShortcutContext(Qt::WidgetShortcut);
    m_list->addAction(copyOutput);
    connect(copyOutput, &QAction::triggered, this, [this] {
        const QModelIndex current = m_list->currentIndex();
        // Without a current row the clipboard keeps what it holds.
        if (current.isValid())
            QApplication::clipboard()->setText(current.data(WordListRows::kOutputRole).toString());
    });
    m_body->addWidget(m_notDownloaded);
    m_body->addWidget(m_noResults);
    m_body->addWidget(m_list);
    auto *words = new QVBoxLayout;
    words->setContentsMargins(18, 18, 18, 18);
    words->setSpacing(12);
    words->addWidget(m_search);
    words->addWidget(m_body, 1);

    // The enable switch.
    m_switch->setObjectName(QStringLiteral("packEnabledSwitch"));
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(22, 14, 22, 14);
    QLabel *switchLabel = makeLabel(copy.text(LanguagePackTexts::enablePack), TextStyles::font(TextStyle::body),
                                    BrandColor::textPrimary);
    switchLabel->setBuddy(m_switch);
    m_switch->setAccessibleName(switchLabel->text());
    switchRow->addWidget(switchLabel, 1);
    switchRow->addWidget(m_switch);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(new BrandSeparator);
    layout->addLayout(words, 1);
    layout->addWidget(new BrandSeparator);
    layout->addLayout(switchRow);

    connect(m_search, &QLineEdit::textChanged, m_model, &LanguagePackDetailModel::setSearchText);
    connect(m_switch, &ToggleSwitch::toggled, m_model, &LanguagePackDetailModel::setPackEnabled);
    connect(m_model, &LanguagePackDetailModel::changed, this, &MacLanguagePackDetailView::refresh);
    // The model's signal covers later changes only; this call fills the view before it is first
    // shown.
    refresh();
}

void MacLanguagePackDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing searches at once, without a click into the field first.
    m_search->setFocus(Qt::OtherFocusReason);
}

void MacLanguagePackDetailView::refresh()
{
    // Taken once for the whole refresh, so that count, body and rows describe the same state.
    const LanguagePackDetailModel::Listing listing = m_model->listing();
    // Counts all words, not the ones shown: with 500 words and 3 matches the number stays 500
    // while the user searches.
    m_count->setText(m_model->countText(listing.all.size()));
    m_list->setAccessibleName(m_count->text());
    switch (listing.content) {
    case LanguagePackDetailModel::Content::notDownloaded:
        m_body->setCurrentWidget(m_notDownloaded);
        break;
    case LanguagePackDetailModel::Content::noResults:
        // The title comes from the model and is set before the page is brought up, so an outdated
        // one does not show.
        m_noResults->setTitle(m_model->noResultsTitle());
        m_body->setCurrentWidget(m_noResults);
        break;
    case LanguagePackDetailModel::Content::list:
        m_body->setCurrentWidget(m_list);
        break;
    }
    // The rows are set even while an empty state covers the list, so the list does not keep those
    // of an earlier listing.
    m_rows->setRows(listing.shown);
    // Setting the switch from the model must not count as the user's doing: its toggled signal
    // would call setPackEnabled with the value just read. The block lasts until the function
    // returns.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_model->isPackEnabled());
}

} // namespace quill
