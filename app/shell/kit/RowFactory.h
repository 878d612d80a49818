#pragma once

#include <QList>
#include <QVariant>
#include <QWidget>

#include <utility>

class QComboBox;
class QSpinBox;

namespace quill {

class ToggleSwitch;

// The form rows of the settings pages, made in one place so every page
// lines them up alike: the title over an optional wrapping detail on the
// left, the control on the right. The control carries `objectName`
// (`capsLockConversionSwitch`), by which tests and the gallery find it.
class RowFactory {
public:
    template<class Control>
    struct Row {
        QWidget *row;
        Control *control;
    };

    static Row<ToggleSwitch> toggle(const QString &objectName, const QString &title, const QString &detail = {});
    // A choice among `options`: each shown text with the value it stands for.
    static Row<QComboBox> choice(const QString &objectName, const QString &title,
                                 const QList<std::pair<QString, QVariant>> &options, const QString &detail = {});
    static Row<QSpinBox> number(const QString &objectName, const QString &title, int minimum, int maximum,
                                const QString &detail = {});
    // Any control (a label, a status, a button) on the right.
    static QWidget *value(const QString &title, QWidget *trailing, const QString &detail = {});
};

} // namespace quill
