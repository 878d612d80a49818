/*
 * Holds the user-facing wording for failures as compile-time pairs, Chinese first and English
 * second. The row functions of ErrorPresentation pick one long sentence and one short label per
 * failure, and a picker then takes one language from each. Several constants serve more than one
 * failure, so a change of wording has to suit each place that uses it. Being inline constexpr,
 * each constant is one object across the program, which lets rows refer to it instead of copying
 * it.
 */
#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::ErrorPresentationTexts {

// The full sentences (panels, pages) and the short labels (the status badge at
// the caret) of a failed conversion or connection check.
inline constexpr BilingualText accessNoLongerValid{u"转换访问已失效。请退出登录后重新登录；若仍不行，请更新 Quillvane。", u"Conversion access is no longer valid. Sign out and sign in again; if it still fails, update Quillvane."};
// Badge for accessNoLongerValid; the Chinese also says that access has lapsed, while the English
// gives just the action.
inline constexpr BilingualText signInAgain{u"访问失效，请重新登录", u"Sign in again"};
inline constexpr BilingualText apiKeyExpired{u"API Key 已过期，请在 AI 服务中更换。", u"The API key expired. Replace it in your AI service."};
inline constexpr BilingualText apiKeyExpiredShort{u"API Key 已过期", u"API key expired"};
inline constexpr BilingualText badBaseURL{u"Base URL 格式不对，检查是否以 https:// 开头", u"The Base URL looks invalid. Check that it starts with https://."};
inline constexpr BilingualText badBaseURLShort{u"Base URL 格式不对", u"Bad Base URL"};
inline constexpr BilingualText allowAIInApp{u"请打开 Quillvane App，进入“安装与启用”，然后允许 AI 转换。", u"Open the Quillvane app, open Setup, and allow AI conversion."};
inline constexpr BilingualText allowAIInAppShort{u"去 App 允许 AI", u"Allow AI in app"};
inline constexpr BilingualText addAPIKey{u"添加 API Key 后即可使用 AI 功能。", u"Add an API key to use AI features."};
inline constexpr BilingualText addAPIKeyShort{u"请添加 API Key", u"Add an API key"};
inline constexpr BilingualText resultIncomplete{u"结果不完整，已保留原文。", u"The result was incomplete. The original text was kept."};
// Shared by invalidConversion and unsafeModelOutput, so it must stay true of both: it names the
// outcome, not the cause.
inline constexpr BilingualText originalKept{u"已保留原文", u"Original kept"};
inline constexpr BilingualText noResult{u"没有收到结果，请重试或更换模型。", u"No result was received. Try again or choose another model."};
inline constexpr BilingualText noResultShort{u"没有收到结果", u"No result"};
inline constexpr BilingualText failedSafetyCheck{u"结果未通过安全检查，已保留原文。", u"The result did not pass the safety check. The original text was kept."};
// Chosen when a refusal mentions the budget, before the status is looked at, so a 429 about the
// budget shows this and not busyOrLowQuota.
inline constexpr BilingualText usageExhausted{u"本周期用量已用完。你可以在 App 中查看套餐，或等待下个周期。", u"This period's usage is exhausted. View plans in the app or wait for the next period."};
inline constexpr BilingualText usageExhaustedShort{u"本周期用量已用完", u"Period usage exhausted"};
// Shown for a 401 and paired with invalidAPIKeyShort; a key known to have expired has its own
// texts above.
inline constexpr BilingualText apiKeyUnusable{u"API Key 无法使用，请重新填写。", u"The API key cannot be used. Enter it again."};
inline constexpr BilingualText invalidAPIKeyShort{u"API Key 无效", u"Invalid API key"};
inline constexpr BilingualText modelNotAllowed{u"当前连接无法使用所选模型，请选择其他模型或检查权限。", u"This connection cannot use the selected model. Choose another model or check access."};
inline constexpr BilingualText modelUnavailableShort{u"无法使用所选模型", u"Model unavailable"};
inline constexpr BilingualText modelNotFound{u"找不到所选模型，请检查 AI 服务设置。", u"The selected model could not be found. Check your AI service settings."};
inline constexpr BilingualText checkModelSettingsShort{u"请检查模型设置", u"Check model settings"};
// A 429 that does not mention the budget leaves the cause open, hence the wording that covers both
// load and quota.
inline constexpr BilingualText busyOrLowQuota{u"当前请求较多或额度不足，请稍后再试。", u"The service is busy or the quota is low. Try again later."};
// Used for a 429 as well as for 500 to 599, under different long sentences.
inline constexpr BilingualText tryAgainLaterShort{u"请稍后再试", u"Try again later"};
// Also the sentence for statuses without a case of their own, such as 418, not just for 500 to
// 599.
inline constexpr BilingualText serviceUnavailable{u"AI 服务暂时不可用，请稍后再试。", u"The AI service is temporarily unavailable. Try again later."};
// Pairs with serviceUnavailable for unlisted statuses and with requestFailed for failures that fit
// no other row.
inline constexpr BilingualText requestFailedShort{u"转换失败，稍后再试", u"Request failed"};
inline constexpr BilingualText timedOut{u"处理超时，请检查网络后重试。", u"Processing timed out. Check your connection and try again."};
inline constexpr BilingualText timedOutShort{u"处理超时", u"Timed out"};
inline constexpr BilingualText unreachable{u"无法连接网络，请检查后重试。", u"Unable to connect. Check your network and try again."};
inline constexpr BilingualText networkUnavailableShort{u"网络不可用", u"Network unavailable"};
inline constexpr BilingualText requestFailed{u"请求失败，稍后重试", u"The request failed. Try again later."};

} // namespace quill::ErrorPresentationTexts
