#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quill::fuzz {

// Turns fuzz bytes into text: UTF-8 (malformed sequences read as U+FFFD), and
// the byte 0xFF followed by two bytes as one raw UTF-16 unit (high byte
// first), so inputs can hold unpaired surrogates. Seeds stay readable text.
QString text(const std::uint8_t *data, std::size_t size);

// The bytes before the first zero byte and the bytes after it (empty when
// there is none), each as text.
std::pair<QString, QString> twoTexts(const std::uint8_t *data, std::size_t size);

// Reports a broken property and stops the process, so the fuzzer keeps the
// input as a crash and the corpus replay fails with the reason.
[[noreturn]] void fail(const QString &target, const QString &property);

} // namespace quill::fuzz
