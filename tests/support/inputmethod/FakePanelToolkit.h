/*
 * Stands in for the panel toolkit without drawing anything: each window keeps the last values it
 * was given in plain members, which a test reads back. The toolkit gives a new window to its
 * caller and keeps a raw pointer to it in a public list, so a test can reach windows made deep
 * inside other code. Nothing here takes an entry out again, so a pointer must not be followed once
 * the owner has destroyed its window.
 */
#pragma once

#include "inputmethod/panels/PanelToolkit.h"

#include <QStringList>

#include <memory>

namespace quill::test {

// A badge as a record of what it shows and where.
class FakeBadgeWindow final : public BadgeWindow {
public:
    void setImage(const BadgeImage &image) override { m_image = image; }
    QSizeF frameSize() const override { return {kSize, kSize}; }
    void showAt(const QPointF &topLeft, bool fadeIn) override
    {
        m_topLeft = topLeft;
        m_fadedIn = fadeIn;
        m_visible = true;
    }
    void announceAgain() override { ++m_announcedAgain; }
    // Clears the flag alone, so topLeft() and fadedIn() still tell of the last showing.
    void hide() override { m_visible = false; }
    bool isVisible() const override { return m_visible; }

    const BadgeImage &image() const { return m_image; }
    int announcedAgain() const { return m_announcedAgain; }
    QPointF topLeft() const { return m_topLeft; }
    bool fadedIn() const { return m_fadedIn; }

private:
    BadgeImage m_image;
    QPointF m_topLeft;
    bool m_fadedIn = false;
    bool m_visible = false;
    int m_announcedAgain = 0;
};

// The explanation window with a scripted text height.
class FakeExplanationWindow final : public ExplanationWindow {
public:
    void setText(const QString &text) override { m_text = text; }
    // Ignores both arguments and the text, so a longer text measures higher only if the test
    // raises textHeight.
    double measureTextHeight(double, double) const override { return textHeight; }
    QSizeF setContentSize(const QSizeF &size) override { return m_size = size; }
    void showAt(const QPointF &topLeft) override
    {
        m_topLeft = topLeft;
        m_visible = true;
    }
    void hide() override { m_visible = false; }
    bool isVisible() const override { return m_visible; }
    void setCloseHandler(std::function<void()> handler) override { m_close = std::move(handler); }

    // Needs a handler set before, since calling an empty std::function throws. The window stays
    // visible unless the handler hides it.
    void clickClose() { m_close(); }
    const QString &text() const { return m_text; }
    QSizeF size() const { return m_size; }
    QPointF topLeft() const { return m_topLeft; }

    double textHeight = 16; // one line

private:
    QString m_text;
    QSizeF m_size;
    QPointF m_topLeft;
    bool m_visible = false;
    std::function<void()> m_close;
};

// Screens as the test sets them, and windows it can look into afterwards.
class FakePanelToolkit final : public PanelToolkit {
public:
    // The second rectangle leaves out the top 27 rows and ends at the same bottom edge: 27 + 1053
    // = 1080.
    explicit FakePanelToolkit(QList<Screen> screens = {{QRectF(0, 0, 1920, 1080), QRectF(0, 27, 1920, 1053)}})
        : m_screens(std::move(screens))
    {
    }

    QList<Screen> screens() const override { return m_screens; }
    std::unique_ptr<ExplanationWindow> createExplanationWindow() override
    {
        auto window = std::make_unique<FakeExplanationWindow>();
        // Copied by value, so a window that exists already is changed through its own textHeight.
        window->textHeight = explanationTextHeight;
        explanationWindows.append(window.get());
        return window;
    }
    std::unique_ptr<BadgeWindow> createBadgeWindow() override
    {
        auto window = std::make_unique<FakeBadgeWindow>();
        badgeWindows.append(window.get());
        return window;
    }

    // Tells nobody: the new list is seen at the next call of screens().
    void setScreens(QList<Screen> screens) { m_screens = std::move(screens); }

    // What the explanation windows made from now on measure.
    double explanationTextHeight = 16;
    // Owned by whoever asked for them.
    QList<FakeExplanationWindow *> explanationWindows;
    QList<FakeBadgeWindow *> badgeWindows;

private:
    QList<Screen> m_screens;
};

} // namespace quill::test
