/*
 * Holds the account page's wording as constant pairs, Chinese first and English second, from which
 * a MacCopy picks one. Texts with %1 or %2 are templates that the page's rules fill through arg,
 * so both languages must keep the same markers. Several names are references to texts defined in
 * the shared account and settings headers, which keeps one wording for both places. Some texts
 * repeat a label or a fact stated by another, and those have to be changed together.
 */
#pragma once

#include "platform/locale/TextPicker.h"
#include "shared/account/store/AccountTexts.h"
#include "shared/settings/SettingsTexts.h"

namespace quill::AccountPageTexts {

// Page frame.
inline constexpr BilingualText pageTitle{u"账号与积分", u"Account & Credits"};
inline constexpr BilingualText pageSubtitle{
    u"选择转换能力从哪里来：用 Quillvane 账号的积分，或用自带 API Key。",
    u"Choose where conversion capacity comes from: credits on a Quillvane account, or your own API key."};
// Reads the same as signIn further down, but is kept apart as a heading, so either can be reworded
// alone.
inline constexpr BilingualText signInGroup{u"登录", u"Sign In"};
// This hint and the next name the two fields that modelListTaskID needs filled before it gives an
// identifier.
inline constexpr BilingualText addKeyFirst{u"请先填写 API Key。", u"Add an API key first."};
inline constexpr BilingualText addBaseURLFirst{u"请先填写 Base URL。", u"Add a Base URL first."};
// An empty fetch need not leave the picker empty: modelPickerModelIDs also adds the current model,
// and Ark's presets for Ark.
inline constexpr BilingualText noModelsFound{u"没有找到可用模型，你仍可直接填写 Model ID。",
                                             u"No models were found. You can still enter a model ID directly."};
inline constexpr BilingualText deleteTitle{u"删除账号？", u"Delete account?"};
// States the same losses and the same retained records as deletionNote, so a change to one belongs
// in both.
inline constexpr BilingualText deleteMessage{
    u"账号访问、剩余积分和设置会被永久移除，无法恢复。退款、争议、会计或法律要求所需的有限购买记录会保留。",
    u"Your account access, remaining credits, and settings are permanently removed. This cannot be undone. Limited "
    u"purchase records required for refunds, disputes, accounting, or legal obligations are retained."};
inline constexpr BilingualText deleteAccount{u"删除账号", u"Delete Account"};
inline constexpr BilingualText cancel{u"取消", u"Cancel"};

// Source section.
inline constexpr BilingualText managedSource{u"Quillvane 账号", u"Quillvane Account"};
// Also goes into roadOrChooseAgain as %1, so it must read as a name within a sentence.
// roadNeedsCheck spells the same words out and has to follow a change here, as roadNeedsSignIn
// follows managedSource.
inline constexpr BilingualText ownKeySource{u"自带 API Key", u"Your Own API Key"};
inline constexpr BilingualText model{u"模型", u"Model"};
inline constexpr BilingualText managedNote{u"所选模型会用于下一次转换。",
                                           u"The selected model is used for your next conversion."};
// A promise about where the user's text goes and what it costs: it holds only while requests on
// the own-key road are sent directly to the provider.
inline constexpr BilingualText ownKeyNote{
    u"请求直接发往你自己的服务商，不经过 Quillvane，也不消耗积分。",
    u"Requests go straight to your own provider. They never reach Quillvane and use no credits."};
// Told at once when the road chosen cannot convert yet.
inline constexpr BilingualText roadNeedsSignIn{
    u"转换现在使用 Quillvane 账号，但尚未登录：登录后才能转换。",
    u"Conversion now uses Quillvane Account, which is not signed in: sign in to convert."};
// Ends in a full stop in both languages because roadNotice may append roadOrChooseAgain as a
// further sentence.
inline constexpr BilingualText roadNeedsCheck{
    u"转换现在使用自带 API Key，但它还没有通过连接检查：检查连接后才能转换。",
    u"Conversion now uses Your Own API Key, which has not passed a connection check: check the connection to convert."};
// After one of the above, where the other road converts; %1 is its name.
inline constexpr BilingualText roadOrChooseAgain{u"也可以重新选择“%1”。", u"Or choose %1 again."};

// Balance card.
inline constexpr BilingualText balance{u"余额", u"Balance"};
inline constexpr BilingualText creditsWord{u"积分", u"credits"};
inline constexpr BilingualText refresh{u"刷新", u"Refresh"};
inline constexpr BilingualText refreshing{u"正在刷新…", u"Refreshing…"};
// Stands alone when there is no estimate, and so carries no trailing separator; burnRateEstimate
// brings its own " · " at its start.
inline constexpr BilingualText burnRateBase{u"1 积分 = 一次标准转换", u"1 credit = one standard conversion"};
// %1 days left, %2 days of history.
inline constexpr BilingualText burnRateEstimate{u" · 按最近 %2 天用量约可用 %1 天",
                                                u" · About %1 days left at your last %2 days’ rate"};
inline constexpr BilingualText spends{u"消耗", u"Spends"};
inline constexpr BilingualText convertChip{u"转换", u"Convert"};
inline constexpr BilingualText polishChip{u"润色", u"Polish"};
inline constexpr BilingualText explainChip{u"解释", u"Explain"};
// The same price that burnRateBase states for a standard conversion; the two must agree.
inline constexpr BilingualText oneCredit{u"1 积分", u"1 credit"};
// Gives no figure, since the spending grows with the length of the returned text, as
// balanceFootnote explains.
inline constexpr BilingualText more{u"更高", u"more"};
inline constexpr BilingualText balanceFootnote{u"润色和解释返回的文字长得多，消耗也更高。",
                                               u"Polish and Explain return much longer text and spend more."};

// Plans.
inline constexpr BilingualText plansSignedOut{u"套餐", u"Plans"};
inline constexpr BilingualText plansSignedIn{u"增加积分", u"Add Credits"};
// Gives the reason for the sign-in, so that being asked for it before a purchase does not come as
// a surprise.
inline constexpr BilingualText plansFootnoteSignedOut{
    u"购买前会先请你登录——积分挂在账号上，不挂在这台电脑上。",
    u"You will be asked to sign in first: credits belong to the account, not to this computer."};
// True because creditPlans fills both offers from kPlanCredits, 14000 each; separate amounts would
// make this sentence wrong.
inline constexpr BilingualText plansFootnoteSignedIn{u"两种套餐额度相同。购买在浏览器中完成。",
                                                     u"Both plans grant the same amount. Purchases finish in your browser."};
// Chinese uses one word for this noun and for the verb in subscribe, English two, which is why
// they are separate constants.
inline constexpr BilingualText subscriptionKicker{u"订阅", u"Subscription"};
inline constexpr BilingualText liteMonthlyName{u"Lite 月付", u"Lite Monthly"};
// Brings its own slash, to follow a price: "$3.99" and "/month".
inline constexpr BilingualText perMonth{u"/月", u"/month"};
// %1 is an amount already formatted for the locale, such as "14,000", so it is text and not a
// number by the time it arrives.
inline constexpr BilingualText liteMonthlyDetail{u"%1 积分 / 月 · 周期结束未用清零",
                                                 u"%1 credits / month · unused expire at period end"};
inline constexpr BilingualText subscribe{u"订阅", u"Subscribe"};
// Used as the disclosure of the monthly plan alone; it tells both that the plan renews and where
// to stop it.
inline constexpr BilingualText autoRenewDisclosure{u"自动续订至取消。可在账单页取消。",
                                                   u"Auto-renews until cancelled. Cancel on the billing page."};
inline constexpr BilingualText packKicker{u"加油包", u"Credit Pack"};
inline constexpr BilingualText smallPackName{u"Small 加油包", u"Small Pack"};
inline constexpr BilingualText oneTime{u"一次性", u"one time"};
// The opposite terms to liteMonthlyDetail: these credits do not lapse and nothing renews, so the
// pack goes without a disclosure.
inline constexpr BilingualText smallPackDetail{u"%1 积分 · 永久有效 · 不自动续订",
                                               u"%1 credits · never expires · no auto-renewal"};
inline constexpr BilingualText buyPack{u"购买加油包", u"Buy Pack"};

// Sign-in and account cards.
inline constexpr BilingualText signIn{u"登录", u"Sign In"};
// A reference, not a copy: rewording the shared text changes this page as well. signInStatusText
// shows it while a code is requested, and the next one while the sign-in is under way.
inline constexpr const BilingualText &openingSignIn = AccountTexts::openingSignIn;
inline constexpr const BilingualText &waitingForBrowser = AccountTexts::waitingForBrowser;
// Says that the local credentials are already gone, so it is true only if they are removed before
// the server is asked. The same order is needed for deletingAccount.
inline constexpr BilingualText revokingSession{u"本地凭证已移除，正在撤销服务端会话…",
                                               u"Local credentials removed. Revoking the server session…"};
inline constexpr BilingualText deletingAccount{u"本地凭证已移除，正在删除账号…",
                                               u"Local credentials removed. Deleting the account…"};
inline constexpr BilingualText updatingCredential{u"正在更新访问凭证…", u"Updating access credential…"};
// Says only that a credential is held and has not expired, not that the server would accept it.
inline constexpr BilingualText credentialStored{u"已存储访问凭证", u"Access credential stored"};
// Covers an expired credential as well as a missing one, because accessCredentialStatusText is
// told only whether an unexpired one exists.
inline constexpr BilingualText noCredential{u"没有可用的访问凭证", u"No access credential available"};
// The shared text must keep a %1, which deviceCodeLine replaces with the code.
inline constexpr const BilingualText &codeLine = AccountTexts::codeLine;
inline constexpr const BilingualText &useOwnKeyInstead = AccountTexts::useOwnKeyInstead;
// Quotes the label of signIn in both languages, so a new label there has to be repeated here.
inline constexpr BilingualText browserNote{
    u"「登录」会打开浏览器，Apple、Google、邮箱验证码都在网页上完成，首次登录会自动创建账号。",
    u"Sign In opens your browser, where Apple, Google, and email codes all work. Your account is created "
    u"automatically on first sign-in."};
// Adjacent literals are joined with nothing between them: the English pieces end in a space, while
// the Chinese one breaks inside a sentence and needs none. The two documents named at the end
// carry the same names as termsOfUse and privacyPolicy.
inline constexpr BilingualText privacyNotice{
    u"Quillvane 会处理你的姓名、邮箱、登录服务商、IP 地址以及浏览器或设备信息，用于账号访问、安全保护和设备登录会话管理。继续即"
    u"表示你同意使用条款，并确认已阅读隐私政策。",
    u"Quillvane processes your name, email, sign-in provider, IP address, and browser or device information for "
    u"account access, security, and device-session management. By continuing, you agree to the Terms of Use and "
    u"confirm that you have read the Privacy Policy."};
inline constexpr BilingualText termsOfUse{u"使用条款", u"Terms of Use"};
inline constexpr BilingualText privacyPolicy{u"隐私政策", u"Privacy Policy"};
inline constexpr BilingualText account{u"账号", u"Account"};
inline constexpr BilingualText accountDetails{u"账号详情", u"Account details"};
inline constexpr BilingualText expanded{u"已展开", u"Expanded"};
inline constexpr BilingualText collapsed{u"已折叠", u"Collapsed"};
inline constexpr BilingualText signOut{u"退出登录", u"Sign Out"};
// Goes further than deleteMessage in one point: a subscription bought through a store outlives the
// account and must be ended there.
inline constexpr BilingualText deletionNote{
    u"删除会移除账号访问、剩余积分和设置。退款、争议、会计或法律要求所需的有限购买记录会保留。已通过 App Store 或 Google Play "
    u"购买的订阅需要另行在对应商店取消。",
    u"Deleting removes account access, remaining credits, and settings. Limited purchase records required for "
    u"refunds, disputes, accounting, or legal obligations are retained. A subscription bought through the App Store "
    u"or Google Play must be cancelled separately in that store."};

// Own-key and connection sections.
inline constexpr BilingualText provider{u"服务商", u"Provider"};
inline constexpr BilingualText change{u"更改", u"Change"};
// The provider row's Change, as a screen reader reads it: "%1" is the provider.
inline constexpr BilingualText changeProvider{u"更改服务商：%1", u"Change Provider: %1"};
// The key prompt for an OpenAI-compatible service, whose keys have no one known form; Ark and
// OpenRouter show a sample prefix instead, which needs no translation.
inline constexpr BilingualText providerAPIKeyPrompt{u"服务商 API Key", u"Provider API key"};
inline constexpr BilingualText replace{u"替换", u"Replace"};
inline constexpr BilingualText chooseModel{u"选择模型", u"Choose Model"};
// Tells the user that switching providers does not discard the values entered for the old one, and
// that the key is kept apart from any account.
inline constexpr BilingualText storageNote{
    u"每个服务商分别保存 Base URL、模型和 API Key。API Key 保存在这台电脑的桌面密钥环中。",
    u"Base URL, model, and API key are saved separately for each provider. The keys rest in the desktop’s keyring "
    u"on this computer."};
inline constexpr BilingualText connection{u"连接", u"Connection"};
inline constexpr BilingualText checkConnection{u"检查连接", u"Check Connection"};
inline constexpr BilingualText connecting{u"正在连接…", u"Connecting…"};
// Speaks for the connection alone. A check can pass while saving fails, and the texts below report
// that.
inline constexpr BilingualText connected{u"连接正常", u"Connected"};
// A check that passed, with a key the keyring would not store.
inline constexpr const BilingualText &keyNotStored = SettingsTexts::ownKeyNotStored;
// A check that passed, with a keyring that kept only part of the connection.
inline constexpr const BilingualText &keyStoredInPart = SettingsTexts::ownKeyStoredInPart;
// A check that passed, with settings that refused the write.
inline constexpr const BilingualText &settingsNotStored = SettingsTexts::ownKeySettingsNotStored;
inline constexpr const BilingualText &settingsStoredInPart = SettingsTexts::ownKeySettingsStoredInPart;
// IBus, which carries every key to the input method, is gone while this page
// shows: the pages that start it again are named.
inline constexpr BilingualText ibusNotRunningNotice{
    u"IBus 没有运行，任何应用都无法使用 Quillvane。请在“概览”或“输入法”页面中启动 IBus。",
    u"IBus is not running, so no application can reach Quillvane. Start IBus on the Overview or the Input Method page."};
// Here the process exists but is silent, so the advice is to restart it, where the notice above
// says to start it.
inline constexpr BilingualText ibusNotAnsweringNotice{
    u"IBus 正在运行但没有响应，任何应用都无法使用 Quillvane。请在“概览”或“输入法”页面中重新启动 IBus。",
    u"IBus is running but not responding, so no application can reach Quillvane. Restart IBus on the Overview or "
    u"the Input Method page."};
// ownKeyConnectionDiffers counts a changed base URL as well as the three things named here.
inline constexpr BilingualText connectionFootnote{u"检查当前服务商、模型和 API Key 是否可以连接。",
                                                  u"Check whether the selected provider, model, and API key can connect."};
// The three blurbs travel in ProviderPresentation in both languages; the provider picker chooses
// one when it builds its rows.
inline constexpr BilingualText arkBlurb{u"火山方舟，自动填写服务地址", u"Volcengine Ark with a prefilled endpoint"};
inline constexpr BilingualText openRouterBlurb{u"一个 Key 可选择多个模型", u"Use multiple models with one key"};
inline constexpr BilingualText compatibleBlurb{u"连接其他 OpenAI 兼容服务", u"Connect another OpenAI-compatible service"};

// Pickers.
inline constexpr BilingualText chooseProvider{u"选择服务商", u"Choose a Provider"};
inline constexpr BilingualText chooseProviderSubtitle{u"选择后会填写适合该服务的默认设置。",
                                                      u"The matching defaults are filled after selection."};
inline constexpr BilingualText done{u"完成", u"Done"};
inline constexpr BilingualText searchModels{u"搜索 Model ID", u"Search model IDs"};
inline constexpr BilingualText presetModels{u"预设模型", u"Preset Models"};
// The provider's list under Ark's presets, and alone where there are none.
inline constexpr BilingualText otherModels{u"服务商提供的其他模型", u"Other Provider Models"};
inline constexpr BilingualText providerModels{u"服务商提供的模型", u"Provider Models"};
// Speaks of listed ids: where a provider takes unlisted ones, typedModel can still offer the
// search text.
inline constexpr BilingualText noMatchingModels{u"没有匹配的模型", u"No matching models"};
// The row of an id the provider's list does not hold; "%1" is the id typed.
inline constexpr BilingualText useTypedModel{u"使用“%1”", u"Use “%1”"};
inline constexpr BilingualText presetBadge{u"预设", u"Preset"};

} // namespace quill::AccountPageTexts
