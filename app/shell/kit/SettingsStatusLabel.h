#pragma once

#include "app/shell/kit/BrandPalette.h"

#include <QWidget>

class QLabel;

namespace quill {

class SymbolView;

// One line that says whether something is in order: a check mark and the
// text in green, or an exclamation mark and the text in orange; or that work
// is under way: the activity indicator and the text in the secondary colour.
class SettingsStatusLabel : public QWidget {
public:
    SettingsStatusLabel(const QString &text, bool isOK, QWidget *parent = nullptr);
    static SettingsStatusLabel *working(const QString &text, QWidget *parent = nullptr);

    static QString symbolFor(bool isOK);
    static SystemColor colorFor(bool isOK);

    QLabel *textLabel() const { return m_text; }
    // None while work is under way.
    SymbolView *symbol() const { return m_symbol; }

private:
    SettingsStatusLabel(QWidget *mark, SymbolView *symbol, QLabel *text, QWidget *parent);

    SymbolView *m_symbol;
    QLabel *m_text;
};

} // namespace quill
