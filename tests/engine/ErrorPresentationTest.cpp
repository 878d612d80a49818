/*
 * Checks how a client failure and a language choice turn into the four parts of an
 * ErrorPresentation: full message, short keyboard message, technical detail and failure kind. The
 * table test sends every row through a fixed Chinese and a fixed English text picker. The later
 * tests settle what a table of single rows cannot: whether budget wording or the status wins,
 * where statuses and network errors without their own row end up, and how the picker follows a
 * live settings context.
 */
#include "shared/engine/ErrorPresentation.h"
#include "shared/settings/SettingsContext.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using E = OpenAIClientError::Kind;
using K = ErrorPresentation::FailureKind;

// Fills the message alone, so a row built with it can be matched by its wording only through that
// field; code and raw body stay at their defaults.
APIServiceError message(const QString &text)
{
    APIServiceError error;
    error.message = text;
    return error;
}

TEST(ErrorPresentationTest, EveryRowInBothLanguages)
{
    // Two rows share status 402 and differ only in wording: "Your BUDGET is spent" matches in
    // spite of its capitals and gives the usage text, while "payment required" falls through to
    // the general one. Some rows also share a text, such as the short "Original kept" for an
    // invalid conversion and for unsafe output, so a row is told apart only by comparing both
    // lengths together.
    const struct {
        AIClientFailure failure;
        K kind;
        QString chinese, chineseShort, english, englishShort;
    } rows[] = {
        {OpenAIClientError::managedCredentialUnavailable({}), K::setup,
         "转换访问已失效。请退出登录后重新登录；若仍不行，请更新 Quillvane。", "访问失效，请重新登录",
         "Conversion access is no longer valid. Sign out and sign in again; if it still fails, update Quillvane.", "Sign in again"},
        {OpenAIClientError::expiredAPIKey(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC)), K::setup,
         "API Key 已过期，请在 AI 服务中更换。", "API Key 已过期",
         "The API key expired. Replace it in your AI service.", "API key expired"},
        {OpenAIClientError::invalidBaseURL("ark.example"), K::setup,
         "Base URL 格式不对，检查是否以 https:// 开头", "Base URL 格式不对",
         "The Base URL looks invalid. Check that it starts with https://.", "Bad Base URL"},
        {OpenAIClientError::of(E::consentRequired), K::setup,
         "请打开 Quillvane App，进入“安装与启用”，然后允许 AI 转换。", "去 App 允许 AI",
         "Open the Quillvane app, open Setup, and allow AI conversion.", "Allow AI in app"},
        {OpenAIClientError::of(E::missingAPIKey), K::setup,
         "添加 API Key 后即可使用 AI 功能。", "请添加 API Key",
         "Add an API key to use AI features.", "Add an API key"},
        {OpenAIClientError::invalidConversion({"lineBreaks"}), K::aiService,
         "结果不完整，已保留原文。", "已保留原文",
         "The result was incomplete. The original text was kept.", "Original kept"},
        {OpenAIClientError::of(E::emptyResponse), K::aiService,
         "没有收到结果，请重试或更换模型。", "没有收到结果",
         "No result was received. Try again or choose another model.", "No result"},
        {OpenAIClientError::of(E::unsafeModelOutput), K::aiService,
         "结果未通过安全检查，已保留原文。", "已保留原文",
         "The result did not pass the safety check. The original text was kept.", "Original kept"},
        {OpenAIClientError::httpStatus(402, message("Your BUDGET is spent")), K::aiService,
         "本周期用量已用完。你可以在 App 中查看套餐，或等待下个周期。", "本周期用量已用完",
         "This period's usage is exhausted. View plans in the app or wait for the next period.", "Period usage exhausted"},
        {OpenAIClientError::httpStatus(401, {}), K::aiService,
         "API Key 无法使用，请重新填写。", "API Key 无效",
         "The API key cannot be used. Enter it again.", "Invalid API key"},
        {OpenAIClientError::httpStatus(403, {}), K::aiService,
         "当前连接无法使用所选模型，请选择其他模型或检查权限。", "无法使用所选模型",
         "This connection cannot use the selected model. Choose another model or check access.", "Model unavailable"},
        {OpenAIClientError::httpStatus(404, {}), K::aiService,
         "找不到所选模型，请检查 AI 服务设置。", "请检查模型设置",
         "The selected model could not be found. Check your AI service settings.", "Check model settings"},
        {OpenAIClientError::httpStatus(429, message("slow down")), K::aiService,
         "当前请求较多或额度不足，请稍后再试。", "请稍后再试",
         "The service is busy or the quota is low. Try again later.", "Try again later"},
        {OpenAIClientError::httpStatus(503, {}), K::aiService,
         "AI 服务暂时不可用，请稍后再试。", "请稍后再试",
         "The AI service is temporarily unavailable. Try again later.", "Try again later"},
        {OpenAIClientError::httpStatus(402, message("payment required")), K::aiService,
         "AI 服务暂时不可用，请稍后再试。", "转换失败，稍后再试",
         "The AI service is temporarily unavailable. Try again later.", "Request failed"},
        {HttpError{HttpErrorKind::timedOut, {}}, K::network,
         "处理超时，请检查网络后重试。", "处理超时",
         "Processing timed out. Check your connection and try again.", "Timed out"},
        {HttpError{HttpErrorKind::cannotConnect, {}}, K::network,
         "无法连接网络，请检查后重试。", "网络不可用",
         "Unable to connect. Check your network and try again.", "Network unavailable"},
        {json::DecodeError{"choices", "wrong type"}, K::aiService,
         "请求失败，稍后重试", "转换失败，稍后再试",
         "The request failed. Try again later.", "Request failed"},
    };
    for (const auto &row : rows) {
        // The rows have no names, so the error's own text is what identifies a failing one.
        SCOPED_TRACE(errorMessageText(row.failure).toStdString());
        const ErrorPresentation chinese = ErrorPresentation::of(row.failure, TextPicker::fixed(true));
        const ErrorPresentation english = ErrorPresentation::of(row.failure, TextPicker::fixed(false));
        // The order is message, keyboardMessage, detail, failureKind. The detail is expected to
        // equal errorMessageText in both languages, so this proves that it is passed on
        // untranslated; the wording of that text is not checked here.
        EXPECT_EQ(chinese, (ErrorPresentation{row.chinese, row.chineseShort, errorMessageText(row.failure), row.kind}));
        EXPECT_EQ(english, (ErrorPresentation{row.english, row.englishShort, errorMessageText(row.failure), row.kind}));
    }
}

TEST(ErrorPresentationTest, BudgetWordingComesBeforeTheStatus)
{
    // The word sits in a different field in each error below: in the message, in the raw body, and
    // inside a longer code, where "over_budget" still has to match as a substring.
    APIServiceError raw;
    raw.rawBody = "monthly budget reached";
    APIServiceError code;
    code.code = "over_budget";
    // 503 and 401 have rows of their own and 400 has the general text, so testing the status first
    // would give "Try again later", "Invalid API key" and "Request failed" instead.
    for (const OpenAIClientError &error : {OpenAIClientError::httpStatus(503, message("budget")),
                                           OpenAIClientError::httpStatus(401, raw),
                                           OpenAIClientError::httpStatus(400, code)}) {
        EXPECT_EQ(ErrorPresentation::of(error, TextPicker::fixed(false)).keyboardMessage, "Period usage exhausted");
    }
    // A managed refusal keeps its own row even when it speaks of the budget.
    EXPECT_EQ(ErrorPresentation::of(OpenAIClientError::managedCredentialUnavailable(message("budget")),
                                    TextPicker::fixed(false))
                  .failureKind,
              K::setup);
}

TEST(ErrorPresentationTest, StatusesWithoutARowOfTheirOwn)
{
    // 402 belongs here when the service error is empty, because only budget wording lifts it into
    // the usage row. 600 marks the upper end: it is not treated like 503. Their full messages are
    // identical, so the short text, "Request failed" against "Try again later", is what shows the
    // difference.
    for (int status : {302, 400, 402, 405, 428, 600}) {
        const ErrorPresentation p = ErrorPresentation::of(OpenAIClientError::httpStatus(status, {}), TextPicker::fixed(false));
        EXPECT_EQ(p.message, "The AI service is temporarily unavailable. Try again later.") << status;
        EXPECT_EQ(p.keyboardMessage, "Request failed") << status;
    }
    // Only a timeout has its own network text. The other kinds share the row of cannotConnect, and
    // that includes a cancelled request.
    for (HttpErrorKind kind : {HttpErrorKind::connectionClosed, HttpErrorKind::tlsFailure, HttpErrorKind::cancelled}) {
        const ErrorPresentation p = ErrorPresentation::of(HttpError{kind, {}}, TextPicker::fixed(false));
        EXPECT_EQ(p.failureKind, K::network);
        EXPECT_EQ(p.keyboardMessage, "Network unavailable");
    }
}

TEST(ErrorPresentationTest, TheDetailIsEnglishAndTheLanguageFollowsTheInterface)
{
    FakePreferenceSuites suites;
    FakeKeychainStore keychain;
    ManualClock clock;
    ConvertConfigCache configCache{ConvertConfigStore::defaultCopyText()};
    // The lambda below captures this list by reference, so the list has to outlive the context.
    // Declaring it first ensures that, since locals are destroyed in reverse order.
    QStringList languages{"zh-Hans-CN"};
    // No interface language is saved yet, so the choice comes from the callback, and zh-Hans-CN
    // selects Chinese.
    const SettingsContext context{suites, keychain, clock, configCache, ServiceOrigins{}, [&] { return languages; }};
    const AIClientFailure failure = OpenAIClientError::httpStatus(429, message("Too many requests"));

    ErrorPresentation p = ErrorPresentation::of(failure, context.texts());
    EXPECT_EQ(p.keyboardMessage, "请稍后再试");
    EXPECT_EQ(p.detail, "OpenAI-compatible HTTP 429: Too many requests");

    // The system list still says Chinese, so the switch to English shows that the saved setting
    // takes precedence. texts() is called again after the write to get a picker for the new value,
    // while the detail must stay the same.
    suites.openStandard()->setString(kInterfaceLanguageKey, "english");
    p = ErrorPresentation::of(failure, context.texts());
    EXPECT_EQ(p.keyboardMessage, "Try again later");
    EXPECT_EQ(p.detail, "OpenAI-compatible HTTP 429: Too many requests");
}

} // namespace
} // namespace quill::test
