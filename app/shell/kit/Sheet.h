#pragma once

#include <QDialog>

namespace quill {

// A sheet over the settings window: a window-modal dialog that opens without
// waiting (no nested event loop) and deletes itself once closed. The
// caller reacts to `finished` or `accepted`; the content closes it through
// `window()` (accept, reject or close).
class Sheet : public QDialog {
public:
    // The title of every sheet and alert: the product's name, not the
    // program's file name.
    static inline const QString kTitle = QStringLiteral("Quillvane");

    // Shows `content` over `window`'s window, at `size` when one is given.
    static Sheet *present(QWidget *window, QWidget *content, QSize size = {});

    QWidget *content() const { return m_content; }

private:
    Sheet(QWidget *window, QWidget *content);

    QWidget *m_content;
};

} // namespace quill
