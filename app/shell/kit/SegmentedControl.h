#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;

namespace quill {

// A choice of one among a few, side by side on one quiet track: the chosen
// segment stands raised above the track inside the control edge, its label
// in the primary text colour, the others read in the secondary colour. Each
// segment is a checkable, exclusive button (clicked reports a choice; a
// screen reader reads radio buttons); Left and Right move between them, and
// Tab stops only at the chosen one.
class SegmentedControl : public QWidget {
public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    // Adds a segment; `stretch` segments share the control's width equally.
    QAbstractButton *addSegment(const QString &text, const QString &objectName = {});
    void setStretchesSegments(bool stretch);
    const QList<QAbstractButton *> &segments() const { return m_segments; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void keepOneTabStop();

    QHBoxLayout *m_layout;
    QButtonGroup *m_group;
    QList<QAbstractButton *> m_segments;
    bool m_stretch = false;
};

} // namespace quill
