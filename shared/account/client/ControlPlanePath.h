#pragma once

#include <QString>

#include <optional>

namespace quill {

// An identifier placed in a path as exactly one segment: ASCII letters and
// digits and ! $ & ' ( ) * + , - . : = @ _ ~ stay; every other character
// ("/", "%", ";", "?", "#", blanks, non-ASCII...) becomes the percent-encoded
// bytes of its UTF-8 form. Empty, "." and ".." are refused (as a segment they
// would name another resource), and so is text with a lone surrogate.
std::optional<QString> encodedPathSegment(const QString &identifier);

} // namespace quill
