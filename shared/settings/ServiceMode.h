#pragma once

#include "platform/enums/EnumTable.h"

namespace quill {

// How conversions reach a model: managed credits or the user's own key.
enum class ServiceMode { quillCard, customKey };

inline constexpr EnumTable<ServiceMode, 2> kServiceModeCases{{
    {ServiceMode::quillCard, u"quillCard"},
    {ServiceMode::customKey, u"customKey"},
}};
constexpr const auto &enumCases(ServiceMode) { return kServiceModeCases; }

} // namespace quill
