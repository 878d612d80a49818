/*
 * Draws the section list and the version footer, and keeps both tied to one shared selection. A
 * row change or a footer click only writes that selection; its observer then calls
 * `showSelection`, which brings the list into line with signals blocked, so the update does not
 * come back as a new choice. Rows are made once, in the order of `sidebarSections()`, and are
 * matched to sections by position. Their titles, the update mark and the footer are filled in by
 * `relabel`, which does nothing until `setCopy` has supplied a language.
 */
#include "SettingsSidebar.h"

#include "app/shell/kit/BrandPalette.h"
#include "app/shell/kit/BrandSeparator.h"
#include "app/shell/kit/KitPainting.h"
#include "app/shell/kit/KitText.h"
#include "app/shell/kit/TextStyles.h"
#include "app/shell/settingsview/SettingsWindowTexts.h"
#include "app/shell/window/StatusDot.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quill {

namespace {

// The item data shared between the list and its delegate: the constructor stores the section and
// the symbol name, `relabel` the dot flag. The three values must stay distinct, or one would
// overwrite another.
constexpr int kSectionRole = Qt::UserRole;
constexpr int kSymbolRole = Qt::UserRole + 1;
constexpr int kUpdateDotRole = Qt::UserRole + 2;

constexpr int kRowHeight = 30;
constexpr int kRowInset = 6;
constexpr int kSymbolSize = 16;

// A row's symbol image, as its paint asks for it and as it is rendered ahead.
SymbolImageRequest rowSymbol(const QModelIndex &index, const QPalette &palette, qreal devicePixelRatio)
{
    // Both the paint and `symbolRequests` build their request here, so name, size, colour and
    // pixel ratio agree; an image rendered ahead with any of them different would not be the one
    // the paint asks for.
    return {index.data(kSymbolRole).toString(), kSymbolSize, BrandPalette::color(ThemeColor(BrandColor::ink), palette),
            devicePixelRatio};
}

// One sidebar row: symbol and title on the selected row's rounded fill.
class SidebarRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The view uses one painter for its rows, so the font, pen and hints set here must not
        // leak into the next row.
        painter->save();
        // For an option rect 220 wide and 30 high at 0, the fill runs from 6 to 214 and is 28
        // high. The symbol then starts at 16, the title at 40, and the title has 166 of width
        // before it is elided.
        const QRectF row = QRectF(option.rect).adjusted(kRowInset, 1, -kRowInset, -1);
        if (option.state & QStyle::State_Selected)
            paintOutlinedRoundedRect(*painter, row, 6, BrandPalette::color(ThemeColor(BrandColor::subtleFill), option.palette));
        // The current row of a list that has the keyboard focus.
        if (option.state & QStyle::State_HasFocus)
            paintFocusRing(*painter, row, 6, option.palette);

        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage symbol = SymbolRegistry::image(rowSymbol(index, option.palette, ratio));
        const QRectF symbolRect(row.left() + 10, row.center().y() - kSymbolSize / 2.0, kSymbolSize, kSymbolSize);
        painter->drawImage(symbolRect, symbol);

        const QString title = index.data(Qt::DisplayRole).toString();
        const QFont font = TextStyles::font(TextStyle::body);
        painter->setFont(font);
        painter->setPen(BrandPalette::color(ThemeColor(BrandColor::textPrimary), option.palette));
        const qreal textLeft = symbolRect.right() + 8;
        const QRectF textRect(textLeft, row.top(), row.right() - textLeft - 8, row.height());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, int(textRect.width())));
        // The dot is painted straight into the row, 8 after the title: with the title starting at
        // 40 and 60 wide, it begins at 108. Its rect has the row's height, so `StatusDot::paint`
        // centres it vertically.
        if (index.data(kUpdateDotRole).toBool()) {
            const qreal dotLeft = textLeft + QFontMetricsF(font).horizontalAdvance(title) + 8;
            StatusDot::paint(*painter, QRectF(dotLeft, row.top(), StatusDot::kDiameter, row.height()), option.palette);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kRowHeight};
    }
};

} // namespace

VersionFooterButton::VersionFooterButton(QWidget *parent)
    : QAbstractButton(parent),
      m_version(makeLabel({}, TextStyles::monospacedDigits(TextStyles::systemFont(11, QFont::Medium)),
                          BrandColor::textSecondary)),
      m_update(makeLabel({}, TextStyles::systemFont(10, QFont::Medium), BrandColor::textPrimary)),
      m_dot(new StatusDot)
{
    setObjectName(QStringLiteral("versionFooter"));
    m_version->setObjectName(QStringLiteral("versionLine"));
    m_update->setObjectName(QStringLiteral("versionUpdateLine"));
    m_dot->setObjectName(QStringLiteral("versionUpdateDot"));
    setCursor(Qt::PointingHandCursor);
    // No stop of Tab: the overview's row in the list above leads where it
    // does. A screen reader still reads it, by its accessible name.
    setFocusPolicy(Qt::NoFocus);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_version);
    texts->addWidget(m_update);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    layout->addLayout(texts);
    layout->addStretch();
    layout->addWidget(m_dot);
    // Goes through the setter so that the labels, tool tip and accessible name agree with
    // `m_footer` from the start.
    setFooter(VersionFooter{});
}

// The second line is hidden, not just emptied, when there is no update text, so the layout gives
// it no space.
void VersionFooterButton::setFooter(const VersionFooter &footer)
{
    m_footer = footer;
    m_version->setText(footer.versionLine);
    m_update->setText(footer.updateLine.value_or(QString()));
    m_update->setVisible(footer.updateLine.has_value());
    m_dot->setVisible(footer.showsUpdateDot());
    setToolTip(footer.toolTip);
    setAccessibleName(footer.accessibleName);
}

// `QAbstractButton` leaves this pure virtual, so the override is needed although it draws nothing.
void VersionFooterButton::paintEvent(QPaintEvent *)
{
    // A plain button: the labels are its face.
}

SettingsSidebar::SettingsSidebar(SettingsBinding<MacSettingsSection> &selection, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_list(new QListWidget), m_footer(new VersionFooterButton)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(kWidth);
    m_list->setObjectName(QStringLiteral("sidebarList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new SidebarRowDelegate(m_list));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFocusPolicy(Qt::StrongFocus);
    // The window's background shows through the list.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSpacing(0);
    // Focus events go to the list, not to this widget; the filter is how `eventFilter` sees them.
    m_list->installEventFilter(this);
    // The row number doubles as the index into `sidebarSections()`, both when a row is chosen and
    // in `showSelection`. Sorting the list or inserting other rows would select the wrong section.
    for (const MacSettingsSection section : sidebarSections()) {
        auto *item = new QListWidgetItem(m_list);
        item->setData(kSectionRole, int(section));
        item->setData(kSymbolRole, sectionSystemImage(section));
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(new BrandSeparator);
    layout->addWidget(m_footer);

    // Row -1, which the list reports when it has no current row, is ignored, so losing the current
    // row does not change the selection.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < sidebarSections().size())
            m_selection.set(sidebarSections().at(row));
    });
    connect(m_footer, &QAbstractButton::clicked, this, [this] { m_selection.set(MacSettingsSection::overview); });
    m_selection.observe(this, [this](MacSettingsSection, MacSettingsSection) { showSelection(); });
    showSelection();
}

void SettingsSidebar::setCopy(const MacCopy &copy)
{
    m_copy = copy;
    relabel();
}

void SettingsSidebar::setUpdateAvailable(bool available)
{
    m_updateAvailable = available;
    relabel();
}

void SettingsSidebar::setVersion(const QString &version, const QString &build)
{
    m_version = version;
    m_build = build;
    relabel();
}

// Rewrites every row and the footer from the stored state, so a language change and an update
// coming or going take the same path. Turning the update off also clears the overview row's dot
// and its spoken description. Before the first `setCopy` it returns at once; the version and
// update flag set until then are kept and appear once the copy arrives.
void SettingsSidebar::relabel()
{
    if (!m_copy)
        return;
    m_list->setAccessibleName(m_copy->text(SettingsWindowTexts::sidebarSections));
    const QString updateAvailable = m_copy->text(SettingsWindowTexts::updateAvailable);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        const auto section = MacSettingsSection(item->data(kSectionRole).toInt());
        const bool marked = section == MacSettingsSection::overview && m_updateAvailable;
        item->setText(m_copy->sectionTitle(section));
        item->setData(kUpdateDotRole, marked);
        // The dot's spoken label.
        item->setData(Qt::AccessibleDescriptionRole, marked ? updateAvailable : QString());
    }
    m_footer->setFooter(VersionFooter::make(m_version, m_build, m_updateAvailable, *m_copy));
}

// The requests hold for the list's palette and pixel ratio at the time of the call; after either
// changes they must be asked for again.
QList<SymbolImageRequest> SettingsSidebar::symbolRequests() const
{
    QList<SymbolImageRequest> requests;
    for (int row = 0; row < m_list->count(); ++row)
        requests.append(rowSymbol(m_list->model()->index(row, 0), m_list->palette(), m_list->devicePixelRatioF()));
    return requests;
}

// Selected and current row are set separately. `NoUpdate` moves the current row without touching
// the selection: without focus, the chosen row stays filled while the list has no current row. A
// section without a row gives index -1 and clears both.
void SettingsSidebar::showSelection()
{
    const qsizetype row = sidebarSections().indexOf(m_selection.value());
    const QSignalBlocker blocker(m_list);
    QItemSelectionModel *selection = m_list->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    } else {
        const QModelIndex index = m_list->model()->index(int(row), 0);
        selection->select(index, QItemSelectionModel::ClearAndSelect);
        selection->setCurrentIndex(m_list->hasFocus() ? index : QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_list->viewport()->update();
}

// The filter runs before the list handles the event, so on focus in, the selected row is already
// current and the arrow keys start from it. On focus out the current row is dropped and the
// selection stays. The event is still passed on to the list.
bool SettingsSidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const QSignalBlocker blocker(m_list);
        const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
        const bool in = event->type() == QEvent::FocusIn;
        m_list->selectionModel()->setCurrentIndex(in && !selected.isEmpty() ? selected.first() : QModelIndex(),
                                                 QItemSelectionModel::NoUpdate);
    }
    return QWidget::eventFilter(watched, event);
}

// The check runs when the sidebar is shown, not when the selection changes: a section without a
// row chosen while the sidebar is visible merely leaves no row selected until the next show.
void SettingsSidebar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // No row lists the replacement diagnostics: the sidebar never shows it as chosen.
    if (!sidebarSections().contains(m_selection.value()))
        m_selection.set(MacSettingsSection::overview);
}

} // namespace quill
