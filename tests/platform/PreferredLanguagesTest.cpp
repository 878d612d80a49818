#include "platform/locale/PreferredLanguages.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(PreferredLanguagesTest, ReadsTheFirstVariableThatNamesALanguage)
{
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
    for (const auto &c : cases) {
        QProcessEnvironment environment;
        const std::pair<const char *, const char *> variables[] = {
            {"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        QString trace;
        for (const auto &[name, value] : variables) {
            if (value) {
                environment.insert(name, QString::fromUtf8(value));
                trace += QStringLiteral("%1=%2 ").arg(name, value);
            }
        }
        SCOPED_TRACE(trace.toStdString());
        EXPECT_EQ(preferredLanguages(environment), c.expected);
    }
}

} // namespace
} // namespace quill
