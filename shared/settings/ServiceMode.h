#pragma once

#include <QString>

#include <optional>

namespace quill {

// How conversions reach a model: managed credits or the user's own key.
enum class ServiceMode { quillCard, customKey };

QString rawValue(ServiceMode mode);
std::optional<ServiceMode> serviceModeFromRawValue(const QString &raw);

} // namespace quill
