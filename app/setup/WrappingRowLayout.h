#pragma once

#include <QLayout>
#include <QList>

namespace quill {

// Lays its items out in a row from the leading edge, as a settings page's
// buttons stand, and carries on in a further row whatever does not fit the
// width (a row of buttons in a narrow window: give it groups of buttons that
// belong together, so that none is left alone on a row).
// Its size hint is as tall as the rows at the width it was last given, so
// that containers which size their content by hints alone make room.
class WrappingRowLayout final : public QLayout {
public:
    explicit WrappingRowLayout(QWidget *parent = nullptr, int spacing = 6);
    ~WrappingRowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    int spacing() const override { return m_spacing; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // No height-for-width: Qt would then measure the hint's height at the
    // hint's (one-row) width instead of the width last given.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items within `rect` and returns the height they take.
    int arrange(const QRect &rect);

    QList<QLayoutItem *> m_items;
    int m_spacing;
    int m_height = -1; // of the rows at the last width given, -1 before any
};

} // namespace quill
