#pragma once

#include "inputmethod/hostpolicy/HostConvertReason.h"

#include <QString>

namespace quill {

// The learned-policy reason of a replacement log's reason word: a raw value
// stands for itself, the replacement's own camelCase words for the reasons
// they mean, and any other word for "the client requires evidence" (the
// word itself survives only in the log).
HostConvertReason hostConvertReason(const QString &word);

} // namespace quill
