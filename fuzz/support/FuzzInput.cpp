/*
 * Decodes fuzz bytes into Qt strings for the targets, and ends the process with a line on stderr
 * when a property breaks.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quill::fuzz {

QString text(const std::uint8_t *data, std::size_t size)
{
    QString result;
    std::size_t runStart = 0;
    const auto flushUtf8 = [&](std::size_t end) {
        result += QString::fromUtf8(reinterpret_cast<const char *>(data + runStart), qsizetype(end - runStart));
    };
    for (std::size_t i = 0; i < size; ++i) {
        // An 0xFF with fewer than two bytes after it stays in the UTF-8 run. In 41 FF D8 00 42, i
        // = 1 passes (3 < 5), giving A, U+D800, B.
        if (data[i] != 0xFF || i + 2 >= size)
            continue;
        flushUtf8(i);
        result += QChar(char16_t(data[i + 1] << 8 | data[i + 2]));
        i += 2;
        runStart = i + 1;
    }
    flushUtf8(size);
    return result;
}

std::pair<QString, QString> twoTexts(const std::uint8_t *data, std::size_t size)
{
    // The cut comes before 0xFF pairs are read, so a zero byte inside one still ends the first
    // text.
    const auto *zero = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    if (!zero)
        return {text(data, size), QString()};
    const std::size_t first = std::size_t(zero - data);
    return {text(data, first), text(zero + 1, size - first - 1)};
}

void fail(const QString &target, const QString &property)
{
    std::fprintf(stderr, "fuzz target %s: %s\n", qPrintable(target), qPrintable(property));
    std::abort();
}

} // namespace quill::fuzz
