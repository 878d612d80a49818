/*
 * Runs one table of cases through two readers of the language preferences: one given a
 * QProcessEnvironment built for the case, and one reading this process's real environment. Each
 * case sets or unsets all four variables in both places, so neither the shell that started the
 * test nor the previous case can influence it. The real values are saved before the loop and put
 * back after it, because later tests in the same process share them.
 */
#include "platform/locale/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quill {
namespace {

// The process's own environment (the program's services) reads as a given one.
TEST(PreferredLanguagesTest, ReadsTheFirstVariableThatNamesALanguage)
{
    // A null pointer leaves the variable unset, while "" sets it to an empty value; the expected
    // lists treat both as naming no language. For example "sr_RS.UTF-8@latin" loses its encoding
    // and modifier and swaps the underscore for a hyphen, giving "sr-RS".
    const struct {
        const char *language;
        const char *lcAll;
        const char *lcMessages;
        const char *lang;
        QStringList expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "zh_CN.UTF-8", {"zh-CN"}},
        {nullptr, nullptr, nullptr, "en_US", {"en-US"}},
        {nullptr, nullptr, nullptr, "de", {"de"}},
        {nullptr, nullptr, nullptr, "sr_RS.UTF-8@latin", {"sr-RS"}},
        {nullptr, nullptr, nullptr, "ca_ES@valencia", {"ca-ES"}},
        {nullptr, nullptr, nullptr, "zh_Hant_TW", {"zh-Hant-TW"}},
        {nullptr, nullptr, nullptr, "zh_cn.utf8", {"zh-CN"}},
        {nullptr, nullptr, nullptr, "C", {}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, nullptr, "POSIX", {}},
        {nullptr, nullptr, nullptr, "", {}},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, nullptr, nullptr, "../../etc", {}},
        {nullptr, nullptr, nullptr, "e", {}},
        {"zh_CN:en_US", "fr_FR.UTF-8", nullptr, "de_DE", {"zh-CN", "en-US"}},
        {"zh_CN:zh_CN.UTF-8::en", nullptr, nullptr, nullptr, {"zh-CN", "en"}}, // no duplicates, empty entries skipped
        {"C:ja_JP", nullptr, nullptr, nullptr, {"ja-JP"}},
        {"", "fr_FR.UTF-8", "de_DE", "en_US", {"fr-FR"}},                    // empty LANGUAGE is skipped
        {"C", nullptr, "de_DE.UTF-8", "en_US", {"de-DE"}},                     // LANGUAGE naming no language
        {nullptr, "", "pt_BR", "en_US", {"pt-BR"}},
        {nullptr, "C", "pt_BR", "en_US", {"pt-BR"}},
        {nullptr, nullptr, "", "en_GB.ISO-8859-1", {"en-GB"}},
        {"en_US", "C", nullptr, nullptr, {"en-US"}},                           // LANGUAGE counts even with a "C" locale
    };
    const char *const names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<QByteArray>> saved;
    // The optional keeps "unset" apart from "set but empty", which the QByteArray from qgetenv
    // alone would blur.
    for (const char *name : names)
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        const char *const values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        QString trace;
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (values[i]) {
                environment.insert(names[i], QString::fromUtf8(values[i]));
                qputenv(names[i], values[i]);
                trace += QStringLiteral("%1=%2 ").arg(names[i], values[i]);
            } else {
                qunsetenv(names[i]);
            }
        }
        SCOPED_TRACE(trace.toStdString());
        // EXPECT rather than ASSERT, since an early return here would skip the restoring loop
        // below.
        EXPECT_EQ(preferredLanguages(environment), c.expected);
        EXPECT_EQ(processPreferredLanguages(), c.expected);
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
}

} // namespace
} // namespace quill
