/*
 * Checks the consent question asked before text goes to an AI service: its wording per service
 * mode and language, and what each answer stores. A scripted prompt stands in for the alert, so
 * the confirming coroutine runs to its end without a window, and the settings fixture supplies the
 * store, clock and languages the answer is judged by.
 */
#include "inputmethod/panels/ConsentPrompt.h"

#include "tests/settings/SettingsFixture.h"
#include "tests/support/http/RunTask.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

// Answers with the button the test chose and remembers what it showed.
class ScriptedConsentPrompt final : public ConsentPrompt {
public:
    // Records the content before answering, so refused questions count too. It never suspends, so
    // the answer is there at once.
    QCoro::Task<bool> ask(ConsentAlertContent content) override
    {
        shown.append(content);
        co_return allow;
    }
    bool isOpen() const override { return false; }

    bool allow = false;
    QList<ConsentAlertContent> shown;
};

class ConsentPromptTest : public SettingsFixture {
protected:
    bool confirm(ServiceMode mode = ServiceMode::quillCard)
    {
        // Built afresh on each call, so a consent can carry over to the next call only through the
        // fixture's store.
        AISettings settings;
        settings.serviceMode = mode;
        return runTask(confirmAIDataConsent(settings, context(), prompt));
    }

    ScriptedConsentPrompt prompt;
};

TEST_F(ConsentPromptTest, TheBodySaysWhereTheTextGoesInTheInterfaceLanguage)
{
    const TextPicker english = TextPicker::fixed(false);
    const TextPicker chinese = TextPicker::fixed(true);
    EXPECT_EQ(consentAlertContent(ServiceMode::quillCard, english),
              (ConsentAlertContent{"Enable AI text processing",
                                   "Convert processes the current paragraph; Polish and Explain process the text you "
                                   "select. The content is sent to the AI service used by Quillvane.",
                                   "Allow and Continue", "Not Now"}));
    EXPECT_EQ(consentAlertContent(ServiceMode::customKey, english).body,
              "Convert processes the current paragraph; Polish and Explain process the text you select. The content "
              "is sent to your configured AI service.");
    EXPECT_EQ(consentAlertContent(ServiceMode::quillCard, chinese),
              (ConsentAlertContent{"启用 AI 文本处理",
                                   "转换会处理当前段落；润色和解释会处理你选择的文字。内容会发送到 Quillvane 使用的 AI 服务。",
                                   "允许并继续", "暂不使用"}));
    EXPECT_EQ(consentAlertContent(ServiceMode::customKey, chinese).body,
              "转换会处理当前段落；润色和解释会处理你选择的文字。内容会发送到你配置的 AI 服务。");
}

TEST_F(ConsentPromptTest, OnlyAllowAndContinueGrantsAndStoresTheConsent)
{
    prompt.allow = false;
    EXPECT_FALSE(confirm());
    EXPECT_FALSE(shared()->contains(AIDataConsent::kVersionKey)) << "Not Now stores nothing";
    EXPECT_FALSE(shared()->contains(AIDataConsent::kGrantedAtKey));
    EXPECT_FALSE(confirm()) << "and the next action asks again";
    // Both refusals showed the alert, so a refusal is not remembered.
    EXPECT_EQ(prompt.shown.size(), 2);

    prompt.allow = true;
    // Changed between calls to show that the alert follows the language preferred at the time of
    // asking.
    preferredLanguages = {QStringLiteral("zh-Hans-CN")};
    EXPECT_TRUE(confirm(ServiceMode::customKey));
    EXPECT_EQ(prompt.shown.last(), consentAlertContent(ServiceMode::customKey, TextPicker::fixed(true)));
    // Falls back to 0, so a missing version fails the comparison instead of passing as 1.
    EXPECT_EQ(shared()->integer(AIDataConsent::kVersionKey).valueOr(0), 1);
    EXPECT_EQ(shared()->date(AIDataConsent::kGrantedAtKey).valueOr({}), clock.now());
    EXPECT_TRUE(AIDataConsent::isGranted(context()));

    // Consent was given in customKey mode and this call uses quillCard: one grant covers both. The
    // count stays at 3, two refusals and one grant.
    EXPECT_TRUE(confirm()) << "granted: no alert";
    EXPECT_EQ(prompt.shown.size(), 3);
}

} // namespace
} // namespace quill::test
