#pragma once

#include "platform/enums/EnumTable.h"

namespace quill {

// What an action does with the captured text; its raw value is its name in
// logs and analytics.
enum class TextAction { convert, polish, explain };

inline constexpr EnumTable<TextAction, 3> kTextActionCases{{
    {TextAction::convert, u"convert"},
    {TextAction::polish, u"polish"},
    {TextAction::explain, u"explain"},
}};
constexpr const auto &enumCases(TextAction) { return kTextActionCases; }

} // namespace quill
