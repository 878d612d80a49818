#pragma once

#include <QPushButton>

class QTimer;

namespace quill {

// The looks a kit button can take.
enum class BrandButtonStyle {
    // The brand's two card buttons: full width, at least 30 high, 13-pixel
    // label; filled in ink with an onInk semibold label, or outlined (subtle
    // fill, hairline) with a medium label in the primary text colour. The
    // whole button dims to 0.82 while pressed; they draw no disabled look.
    filled,
    outline,
    // Buttons of the status widgets and sheets, as wide as their label: the
    // prominent one filled with the accent, the bordered one on the button
    // colour with a hairline. Out of use (and not busy), they grey: the
    // prominent one on the disabled fill, both with the disabled label.
    prominent,
    bordered,
};

// Return and Enter press a focused BrandButton as Space does, whatever the
// default button of the sheet it is in.
class BrandButton : public QPushButton {
public:
    BrandButton(const QString &text, BrandButtonStyle style, QWidget *parent = nullptr);

    BrandButtonStyle buttonStyle() const { return m_style; }
    // Large buttons (the status widgets' actions) stand 30 high with wider insets.
    void setLarge(bool large);
    // Work the button started runs: a turning indicator stands in front of
    // the label (or in its place when the label is empty), in the label's
    // colour, and the button takes no press meanwhile.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Whether it takes a press, for a button whose work may start or run
    // while it has the keyboard (in place of setEnabled). Out of use, it
    // takes no press, by pointer, key or a screen reader's action, and
    // greys unless busy; yet it stays enabled for Qt while it has the
    // keyboard or its work runs, since Qt hands the focus of a disabled
    // widget to the next control at once and a screen reader follows every
    // such move. It is disabled once the keyboard has left it and its work
    // has ended; a busy one can be given the keyboard (a page drawn anew).
    void setInUse(bool inUse);
    bool isInUse() const { return m_inUse; }
    // What a press tells while the button is busy (what its work waits for
    // and how to go on), said alone; empty: a press does nothing then.
    void setBusyHelp(const QString &help) { m_busyHelp = help; }

    // The opacity of the whole button while pressed or at rest.
    static qreal opacityFor(bool pressed);
    // Drawn out of use: disabled and not busy (a busy button shows work under
    // way at full strength, its label saying what runs).
    bool drawsOutOfUse() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool isBrandStyle() const;
    bool takesPresses() const { return m_inUse && !m_busy; }
    void applyUse();

    BrandButtonStyle m_style;
    bool m_large = false;
    bool m_busy = false;
    bool m_inUse = true;
    // setInUse rules whether Qt sees it enabled.
    bool m_usesInUse = false;
    int m_busyStep = 0;
    QString m_busyHelp;
    QTimer *m_busyTimer = nullptr;
};

} // namespace quill
