#pragma once

#include <QComboBox>

class QThread;

namespace quill {

namespace detail {
// Installs the box's accessible interface before the box is built (a base
// built before QComboBox).
struct ChoiceInterfaceInstaller {
    ChoiceInterfaceInstaller();
};
} // namespace detail

// The combo box of the form rows. Items the interface's first face cannot
// draw (the Chinese name of a language in an English interface) leave its
// size out at first: measuring them opens the second face, which costs the
// first frame milliseconds for a text the closed box never shows. Once the
// box has been painted, a worker thread measures them; should one be wider
// than the rest, the box takes the size a full measurement gives. So the
// size is the same as a plain combo box's, and no glyph is missing: the
// popup measures and draws every item itself.
// A screen reader hears its value with its label as it takes the keyboard,
// and the new value when a key changes it.
class ChoiceComboBox final : private detail::ChoiceInterfaceInstaller, public QComboBox {
public:
    explicit ChoiceComboBox(QWidget *parent = nullptr);
    ~ChoiceComboBox() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether items are still left out of the size, their measurement to come.
    bool measuresLater() const { return !m_allMeasured; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class ItemModel;

    // The items left out of the size.
    QList<int> laterRows() const;
    QStringList textsOf(const QList<int> &rows) const;
    void measureLater();
    void measured(const QFont &font, const QList<int> &rows, const QStringList &texts, const QList<int> &widths);
    int widthOf(int row, int textWidth) const;

    ItemModel *m_items;
    bool m_allMeasured = false;
    bool m_measureQueued = false;
    QThread *m_measuring = nullptr;
};

} // namespace quill
