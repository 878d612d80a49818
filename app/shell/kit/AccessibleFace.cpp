/*
 * Lets widgets give assistive technology their own role, name, states and press action, and builds
 * labels on it whose messages a screen reader speaks. Constructing a face registers a factory with
 * Qt; the factory wraps a face that names a role in an interface, which passes queries back to the
 * face. Announcing labels take the notification role, and their being shown is what gets them
 * spoken, so much of the code here controls when a label hides and shows. A last part spaces out
 * Chinese and Japanese words.
 */
#include "AccessibleFace.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QDialog>
#include <QLayout>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>

namespace quill {

namespace {

// Asks the face afresh at each query, so the answers follow the widget's present state, and falls
// back to Qt's own widget interface.
class FaceInterface final : public QAccessibleWidget {
public:
    FaceInterface(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        // A name set on the widget itself wins; the face is asked only when there is none.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const AccessibleFace *shown = face()) {
                if (std::optional<QString> name = shown->accessibleNameText())
                    return *name;
            }
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const AccessibleFace *shown = face())
            shown->addAccessibleStates(state);
        return state;
    }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const AccessibleFace *shown = face(); shown && shown->hasAccessiblePress() && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override
    {
        AccessibleFace *shown = face();
        if (shown && shown->hasAccessiblePress() && name == pressAction())
            shown->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // None once the widget is being destroyed.
    AccessibleFace *face() const { return dynamic_cast<AccessibleFace *>(object()); }
};

// Returning null leaves the object to Qt's other factories. The role is read here once, as Qt
// keeps the interface it made for an object; a later change of role would not reach it.
QAccessibleInterface *faceInterface(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    const auto *face = dynamic_cast<const AccessibleFace *>(object);
    if (!widget || !face)
        return nullptr;
    const std::optional<QAccessible::Role> role = face->accessibleRole();
    return role ? new FaceInterface(widget, *role) : nullptr;
}

} // namespace

AccessibleFace::AccessibleFace()
{
    // The constructor runs for each face, but the factory must be registered a single time for the
    // process.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(faceInterface); });
}

AnnouncedLabel::AnnouncedLabel(Announce announce, QWidget *parent) : QLabel(parent), m_announce(announce)
{
    setTextFormat(Qt::PlainText);
}

void AnnouncedLabel::setMessage(const QString &text)
{
    // An unchanged text sends no event, so setting it again does not make the screen reader repeat
    // it.
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    if (m_announce == Announce::no || !isVisible())
        return;
    // Shown anew for the screen reader, which speaks a notification as it
    // starts showing.
    QAccessibleEvent hidden(this, QAccessible::ObjectHide);
    QAccessible::updateAccessibility(&hidden);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

// The label passed in may be deleted and replaced, so the caller must go on with the returned
// pointer and drop its old one.
AnnouncedLabel *AnnouncedLabel::changeMessage(AnnouncedLabel *label, const QString &text, Announce announce)
{
    if (announce == Announce::no) {
        label->setText(text);
        label->setAccessibleName(text);
        return label;
    }
    QLayout *layout = label->parentWidget() ? label->parentWidget()->layout() : nullptr;
    // Changing the text in place will do when it is the same, when the label already announces, or
    // when it is not visible; without a layout there is nowhere to swap a new one in.
    if (text == label->text() || label->m_announce == Announce::asShown || !label->isVisible() || !layout) {
        label->setMessage(text);
        return label;
    }
    auto *announcing = new AnnouncedLabel(Announce::asShown);
    announcing->setObjectName(label->objectName());
    announcing->setFont(label->font());
    announcing->setWordWrap(label->wordWrap());
    announcing->setAlignment(label->alignment());
    announcing->setTextInteractionFlags(label->textInteractionFlags());
    announcing->setFocusPolicy(label->focusPolicy());
    announcing->setSizePolicy(label->sizePolicy());
    announcing->setContentsMargins(label->contentsMargins());
    // Set while the new label is still hidden, so `setMessage` sends no events and the `show`
    // below is the one announcement.
    announcing->setMessage(text);
    // `replaceWidget` hands back the old layout item, which is ours to delete. That does not
    // delete the widget in it, hence the separate delete.
    delete layout->replaceWidget(label, announcing);
    delete label;
    // Shown now: announced.
    announcing->show();
    return announcing;
}

QList<QPointer<AnnouncedLabel>> AnnouncedLabel::holdBack(QWidget *drawing)
{
    QList<QPointer<AnnouncedLabel>> held;
    // No meta-object of its own: found among the labels.
    for (QLabel *child : drawing->findChildren<QLabel *>()) {
        auto *label = dynamic_cast<AnnouncedLabel *>(child);
        // `isHidden` rather than `isVisible`: a label in a drawing that is not on screen yet
        // counts too, as it would be announced once the drawing shows.
        if (label && label->m_announce == Announce::asShown && !label->isHidden()) {
            label->hide();
            held.append(label);
        }
    }
    return held;
}

void AnnouncedLabel::showHeld(const QList<QPointer<AnnouncedLabel>> &held)
{
    // A label deleted since `holdBack` reads as null through its QPointer and is skipped.
    for (AnnouncedLabel *label : held) {
        if (label)
            label->show();
    }
}

void AnnouncedLabel::announceAlone(QWidget *from, const QString &text)
{
    // Climbs out of nested dialogs, so the announcement belongs to the window beneath them and
    // does not go away with a dialog.
    QWidget *window = from->window();
    while (qobject_cast<QDialog *>(window) && window->parentWidget())
        window = window->parentWidget()->window();
    static const QString kName = QStringLiteral("windowAnnouncement");
    // The label is reused by name among the window's direct children, so repeated announcements do
    // not pile up labels.
    auto *told = dynamic_cast<AnnouncedLabel *>(window->findChild<QLabel *>(kName, Qt::FindDirectChildrenOnly));
    if (!told) {
        told = new AnnouncedLabel(Announce::asShown, window);
        told->setObjectName(kName);
        told->setGeometry(0, 0, 0, 0);
    }
    // Hidden first, since showing a visible widget does nothing. This way the same text can be
    // told twice in a row, which `setMessage` would skip.
    told->hide();
    told->setText(text);
    told->setAccessibleName(text);
    // Shown: announced.
    told->show();
}

namespace {

// Written without spaces between words: Han, Hiragana, Katakana, and the
// full-width punctuation around them.
bool unspaced(char32_t c)
{
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(c), &error);
    if (U_FAILURE(error))
        return false;
    if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA)
        return true;
    // Punctuation such as U+3002 belongs to no single script, so the test above misses it and the
    // ranges catch it.
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

} // namespace

// Puts a space at a word boundary where either side is written unspaced, except next to existing
// space or before punctuation: "用IBus。" becomes "用 IBus。".
QString ProseLabel::wordsApart(const QString &text)
{
    const bool any = std::any_of(text.begin(), text.end(), [](QChar c) { return unspaced(c.unicode()); });
    if (!any)
        return text;
    UErrorCode error = U_ZERO_ERROR;
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), error));
    if (U_FAILURE(error) || !words)
        return text;
    words->setText(source);
    QString spaced;
    // Pieces hold at least one unit and get at most one space, so twice the length is enough.
    spaced.reserve(text.size() * 2);
    int32_t start = words->first();
    // ICU counts in UTF-16 units as QString does, so its boundaries index `text` directly.
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        if (!spaced.isEmpty() && !spaced.back().isSpace() && !text.at(start).isSpace() && !text.at(start).isPunct()
            && (unspaced(spaced.back().unicode()) || unspaced(text.at(start).unicode())))
            spaced += u' ';
        spaced += QStringView(text).mid(start, end - start);
    }
    return spaced;
}

void setWorkingTitle(QAbstractButton *button, const QString &title, bool working)
{
    // Compared before the text is set, or the change would go unnoticed. Without focus on the
    // button, the title changes silently.
    if (working && button->hasFocus() && button->text() != title)
        AnnouncedLabel::announceAlone(button, title);
    button->setText(title);
}

std::optional<QAccessible::Role> AnnouncedLabel::accessibleRole() const
{
    // Without a role the factory declines, and the label is presented as an ordinary QLabel.
    if (m_announce == Announce::no)
        return std::nullopt;
    return QAccessible::Notification;
}

AnnouncedLabel::Announce AnnouncedMessage::drawn(const std::optional<QString> &message)
{
    const bool fresh = message && message != m_last;
    // An absent message is remembered too, so one that goes and comes back is fresh again: "A",
    // "A", none, "A" gives asShown, no, no, asShown.
    m_last = message;
    return fresh ? AnnouncedLabel::Announce::asShown : AnnouncedLabel::Announce::no;
}

} // namespace quill
