#include "ChoiceComboBox.h"

#include "app/shell/kit/TextStyles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace quill {

// The box's items; while the box measures itself, the texts it leaves out
// read as empty.
class ChoiceComboBox::ItemModel final : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;

    void setLeavingOut(bool leavingOut) { m_leavingOut = leavingOut; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant value = QStandardItemModel::data(index, role);
        if (m_leavingOut && role == Qt::DisplayRole && TextStyles::needsSecondFace(value.toString()))
            return QString();
        return value;
    }

private:
    bool m_leavingOut = false;
};

ChoiceComboBox::ChoiceComboBox(QWidget *parent) : QComboBox(parent), m_items(new ItemModel(this))
{
    setModel(m_items);
}

ChoiceComboBox::~ChoiceComboBox()
{
    if (m_measuring) {
        m_measuring->wait();
        delete m_measuring;
    }
}

QSize ChoiceComboBox::sizeHint() const
{
    m_items->setLeavingOut(!m_allMeasured);
    const QSize size = QComboBox::sizeHint();
    m_items->setLeavingOut(false);
    return size;
}

QSize ChoiceComboBox::minimumSizeHint() const
{
    m_items->setLeavingOut(!m_allMeasured);
    const QSize size = QComboBox::minimumSizeHint();
    m_items->setLeavingOut(false);
    return size;
}

void ChoiceComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    if (m_allMeasured || m_measureQueued || m_measuring)
        return;
    // After the frame this paint belongs to has gone to the screen.
    m_measureQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_measureQueued = false;
        measureLater();
    });
}

QList<int> ChoiceComboBox::laterRows() const
{
    QList<int> rows;
    for (int row = 0; row < count(); ++row) {
        if (TextStyles::needsSecondFace(itemText(row)))
            rows.append(row);
    }
    return rows;
}

QStringList ChoiceComboBox::textsOf(const QList<int> &rows) const
{
    QStringList texts;
    for (const int row : rows)
        texts.append(itemText(row));
    return texts;
}

void ChoiceComboBox::measureLater()
{
    const QList<int> rows = laterRows();
    if (rows.isEmpty()) {
        m_allMeasured = true;
        return;
    }
    const QFont font = this->font();
    const QStringList texts = textsOf(rows);
    auto widths = std::make_shared<QList<int>>();
    m_measuring = QThread::create([font, texts, widths] {
        const QFontMetrics metrics(font);
        for (const QString &text : texts)
            widths->append(metrics.boundingRect(text).width());
    });
    connect(m_measuring, &QThread::finished, this, [this, font, rows, texts, widths] {
        m_measuring->wait();
        delete m_measuring;
        m_measuring = nullptr;
        measured(font, rows, texts, *widths);
    });
    m_measuring->start(QThread::LowPriority);
}

void ChoiceComboBox::measured(const QFont &font, const QList<int> &rows, const QStringList &texts,
                              const QList<int> &widths)
{
    // Items or the font changed meanwhile: measure what there is now.
    if (font != this->font() || rows != laterRows() || texts != textsOf(rows)) {
        measureLater();
        return;
    }
    m_allMeasured = true;
    // The widest item as the box measured itself, and with the others.
    const QFontMetrics metrics = fontMetrics();
    int measuredWidth = 0;
    for (int row = 0; row < count(); ++row) {
        const int textWidth = rows.contains(row) ? 0 : metrics.boundingRect(itemText(row)).width();
        measuredWidth = std::max(measuredWidth, widthOf(row, textWidth));
    }
    int fullWidth = measuredWidth;
    for (qsizetype i = 0; i < rows.size(); ++i)
        fullWidth = std::max(fullWidth, widthOf(rows.at(i), widths.at(i)));
    if (fullWidth == measuredWidth)
        return;
    // A style change is what makes the box forget both sizes it keeps.
    QEvent styleChange(QEvent::StyleChange);
    changeEvent(&styleChange);
    updateGeometry();
}

int ChoiceComboBox::widthOf(int row, int textWidth) const
{
    // As the box adds an item's icon to its text.
    return itemIcon(row).isNull() ? textWidth : textWidth + iconSize().width() + 4;
}

} // namespace quill
