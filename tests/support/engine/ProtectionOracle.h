#pragma once

#include <QString>

#include <optional>

namespace quill::test {

// What protection must keep for any text: the request text restores to the
// text exactly and a repeated token is refused; cutting at the tokens and
// joining gives the request text back; every secret the detectors see lies
// inside one token; the detectors find what their patterns find when run
// plainly over the whole text; and the request text checked against itself
// fails no comparing check. Returns the first property that broke, or nothing. A text
// whose detection ran out of its limits keeps them all: it is never sent.
std::optional<QString> protectionFault(const QString &text, const QString &otherText = {});

} // namespace quill::test
