#pragma once

#include <QString>

#include <optional>

namespace quill {

// The platform the client reports to the control plane.
enum class QuillvaneClientPlatform { ios, ipados, macos };

QString rawValue(QuillvaneClientPlatform platform);
std::optional<QuillvaneClientPlatform> quillvaneClientPlatformFromRawValue(const QString &raw);

} // namespace quill
