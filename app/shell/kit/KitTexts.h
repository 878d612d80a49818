#pragma once

#include "platform/locale/TextPicker.h"

// The texts the kit's own parts say (as a screen reader reads them).
namespace quill::KitTexts {

// A search field's clear button.
inline constexpr BilingualText clearSearch{u"清除搜索", u"Clear Search"};

} // namespace quill::KitTexts
