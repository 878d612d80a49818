#pragma once

#include "platform/enums/EnumTable.h"

#include <optional>

namespace quill {

// What the focused field is for, as the client declares it.
enum class InputPurpose { freeForm, alpha, digits, number, phone, url, email, name, password, pin, terminal };

inline constexpr EnumTable<InputPurpose, 11> kInputPurposeCases{{
    {InputPurpose::freeForm, u"freeForm"},
    {InputPurpose::alpha, u"alpha"},
    {InputPurpose::digits, u"digits"},
    {InputPurpose::number, u"number"},
    {InputPurpose::phone, u"phone"},
    {InputPurpose::url, u"url"},
    {InputPurpose::email, u"email"},
    {InputPurpose::name, u"name"},
    {InputPurpose::password, u"password"},
    {InputPurpose::pin, u"pin"},
    {InputPurpose::terminal, u"terminal"},
}};
constexpr const auto &enumCases(InputPurpose) { return kInputPurposeCases; }

// A password or PIN field is secure; any other declared purpose is not; a
// client that declared nothing leaves it unknown (some toolkits pass a
// password field's plain text without saying what it is).
std::optional<bool> isSecurePurpose(std::optional<InputPurpose> purpose);

} // namespace quill
