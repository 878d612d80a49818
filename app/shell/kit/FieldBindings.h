#pragma once

#include "app/shell/kit/ToggleSwitch.h"
#include "app/shell/model/SettingsBinding.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>

namespace quill {

// Ties a control to one field of a bound value: the control shows the field,
// a change by the user writes it through the binding (which reports it only
// when the value changed), and a change from elsewhere updates the control
// without echoing back. The binding must outlive the control.

template<class T>
void bindToggle(ToggleSwitch *toggle, SettingsBinding<T> &binding, bool T::*field)
{
    toggle->setChecked(binding.value().*field);
    QObject::connect(toggle, &ToggleSwitch::toggled, toggle,
                     [&binding, field](bool on) { binding.update([&](T &value) { value.*field = on; }); });
    binding.observe(toggle, [toggle, field](const T &, const T &after) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(after.*field);
    });
}

// The combo box's items carry the field's values (QVariant::fromValue).
template<class T, class V>
void bindChoice(QComboBox *choice, SettingsBinding<T> &binding, V T::*field)
{
    const auto show = [choice](const V &value) {
        const QSignalBlocker quiet(choice);
        choice->setCurrentIndex(choice->findData(QVariant::fromValue(value)));
    };
    show(binding.value().*field);
    QObject::connect(choice, &QComboBox::activated, choice, [choice, &binding, field](int index) {
        const V chosen = choice->itemData(index).template value<V>();
        binding.update([&](T &value) { value.*field = chosen; });
    });
    binding.observe(choice, [show, field](const T &, const T &after) { show(after.*field); });
}

template<class T, class N>
void bindNumber(QSpinBox *number, SettingsBinding<T> &binding, N T::*field)
{
    number->setValue(int(binding.value().*field));
    QObject::connect(number, &QSpinBox::valueChanged, number,
                     [&binding, field](int entered) { binding.update([&](T &value) { value.*field = N(entered); }); });
    binding.observe(number, [number, field](const T &, const T &after) {
        const QSignalBlocker quiet(number);
        number->setValue(int(after.*field));
    });
}

} // namespace quill
