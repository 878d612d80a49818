#include "ChoiceComboBox.h"

#include "app/shell/kit/AccessibleFace.h"
#include "app/shell/kit/TextStyles.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QFontMetrics>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <mutex>

namespace quill {

namespace {

// The box as a screen reader reads it: a combo box named by its value, as Qt
// names one on Linux (its label comes by the "labelled by" relation), whose
// value is also its text. Orca speaks a combo box's value from its selected
// child, which Qt 6.4's bridge cannot give (it has no selection interface),
// else from its text, which Qt's own combo box does not have: without it
// Orca says only "Model combo box".
class ChoiceInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ChoiceInterface(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name || type == QAccessible::Value)
            return value();
        return QAccessibleWidget::text(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = box()->view()->isVisible();
        state.collapsed = !state.expanded;
        return state;
    }

    // The list it opens, as Qt's own combo box has it.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != showMenuAction() && name != pressAction())
            return QAccessibleWidget::doAction(name);
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    // Read only: the value, no caret, no selection.
    QString text(int start, int end) const override { return value().mid(start, end - start); }
    int characterCount() const override { return int(value().size()); }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
    QString value() const { return box()->currentText(); }
};

// Every combo box's, a box of ours being built too: Qt keeps the first
// interface it makes for an object of a class, and may make it while
// QComboBox builds the box, when it is no ChoiceComboBox yet.
QAccessibleInterface *choiceInterface(const QString &, QObject *object)
{
    auto *box = qobject_cast<QComboBox *>(object);
    return box && !box->isEditable() ? new ChoiceInterface(box) : nullptr;
}

} // namespace

detail::ChoiceInterfaceInstaller::ChoiceInterfaceInstaller()
{
    // With the application there: Qt asks the factories installed since
    // first, its own (installed with the application) after them.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(choiceInterface); });
}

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

void ChoiceComboBox::keyPressEvent(QKeyEvent *event)
{
    const int before = currentIndex();
    QComboBox::keyPressEvent(event);
    if (currentIndex() == before || view()->isVisible())
        return;
    // A key changed the value of the closed box, which a screen reader
    // does not hear of (it reads a combo box's value only as it arrives).
    // Said once the change has had its effect: a choice that redraws the
    // page gives the keyboard to the new box, read with its value as it
    // arrives, while this one says nothing more.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus() && !view()->isVisible())
                AnnouncedLabel::announceAlone(this, currentText());
        },
        Qt::QueuedConnection);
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
