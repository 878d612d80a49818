#pragma once

#include "platform/enums/EnumTable.h"

namespace quill {

// The platform the client reports to the control plane.
enum class QuillvaneClientPlatform { ios, ipados, macos };

inline constexpr EnumTable<QuillvaneClientPlatform, 3> kQuillvaneClientPlatformCases{{
    {QuillvaneClientPlatform::ios, u"ios"},
    {QuillvaneClientPlatform::ipados, u"ipados"},
    {QuillvaneClientPlatform::macos, u"macos"},
}};
constexpr const auto &enumCases(QuillvaneClientPlatform) { return kQuillvaneClientPlatformCases; }

} // namespace quill
