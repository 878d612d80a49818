/*
 * Holds the fixed words of four setup pages as Chinese and English pairs, Chinese first, all set
 * at compile time. Some entries are references to pairs owned by the installer, account or
 * settings texts, so a wording used in several places is changed only at its owner. Markers such
 * as %1 are filled in by the page that shows the text, and both languages of a pair must carry the
 * same markers. Several facts, such as the limit of three languages and what is sent to the AI
 * service, are repeated in separate texts and have to be kept in agreement by hand.
 */
#pragma once

#include "app/shell/installer/InstallerTexts.h"
#include "platform/locale/TextPicker.h"
#include "shared/account/store/AccountTexts.h"
#include "shared/settings/SettingsTexts.h"

// The texts of the conversion, privacy and about, overview and input-method
// pages. Places are named as a Linux desktop names them: GNOME's Settings ›
// Keyboard › Input Sources, IBus Preferences elsewhere (as IBus's own tool
// names its tab, button and the engines' group: Input Method › Add › Other),
// the file manager, this computer.
namespace quill::SetupTexts {

// ---- shared by several pages ----
inline constexpr BilingualText consentAlertTitle{u"启用 AI 文本处理", u"Enable AI Text Processing"};
// What is sent is also described in textIncludedDetail and actionMenuFooter: the current paragraph
// for Convert, the selected text for Polish and Explain. The user consents on these words, so a
// change in what is sent must reach all three.
inline constexpr BilingualText consentAlertMessage{
    u"转换会将当前段落发送到你选择的 AI 服务；润色和解释会发送你选择的文字。",
    u"Convert sends the current paragraph to your selected AI service. Polish and Explain send the text you select."};
inline constexpr BilingualText consentNotNow{u"暂不使用", u"Not Now"};
inline constexpr BilingualText consentAllow{u"允许并开启", u"Allow and Turn On"};
inline constexpr BilingualText aiTextProcessing{u"AI 文本处理", u"AI text processing"};
inline constexpr BilingualText inputMethodRow{u"输入法", u"Input method"};
// A reference, not a copy: it names the installer's own pair, so both places show the same words.
// It can be constexpr because the pair it binds to has static storage.
inline constexpr const BilingualText &installInputMethod = InstallerTexts::installInputMethod;
inline constexpr const BilingualText &enableInSettings = InstallerTexts::enableInSettings;
inline constexpr const BilingualText &enableInIbusPreferences = InstallerTexts::enableInIbusPreferences;
inline constexpr const BilingualText &startIbus = InstallerTexts::startIbus;
inline constexpr BilingualText productTagline{u"AI 转换键盘：输入拼音、罗马字或不带重音的文字，一键转换。",
                                              u"The AI conversion keyboard: type phonetically, convert in place."};

// Installation status (input-method page and the overview's row).
inline constexpr BilingualText installedEnabled{u"已安装并启用 · %1", u"Installed and enabled · %1"};
inline constexpr BilingualText installedNotEnabled{u"已安装但未启用 · %1", u"Installed but not enabled · %1"};
// The arrow gives the markers their order: %1 is what is installed, %2 what would replace it. With
// A and B the English reads "Update available A → B".
inline constexpr BilingualText updateAvailableStatus{u"可更新 %1 → %2", u"Update available %1 → %2"};
// This and the next text both start with "Installed", because the trouble lies with IBus and not
// with the component. They stay apart since a stopped IBus can be started (startIbus), while one
// that does not respond is already running.
inline constexpr BilingualText ibusNotRunning{u"已安装 · IBus 未运行", u"Installed · IBus is not running"};
inline constexpr BilingualText ibusNotAnswering{u"已安装 · IBus 没有响应", u"Installed · IBus is not responding"};
inline constexpr BilingualText repairRequired{u"需要修复", u"Repair required"};
inline constexpr BilingualText notInstalled{u"未安装", u"Not installed"};
// The same state as sourceMissingButton, in sentence case for a status; the button's English uses
// title case. The Chinese is identical, so reword both together.
inline constexpr BilingualText sourceMissing{u"安装源缺失", u"Installer source missing"};

// ---- conversion page ----
inline constexpr BilingualText conversionTitle{u"转换", u"Conversion"};
// The limit of 3 is written into this text, selectedCounter and limitNotice. None of them takes it
// from a constant, so a new limit means editing all three.
inline constexpr BilingualText conversionSubtitle{u"选择转换后要输出的语言，最多 3 种。英文保持原样。",
                                                  u"Choose up to 3 output languages for Convert. English stays as typed."};
inline constexpr BilingualText permissionHeader{u"许可", u"Permission"};
inline constexpr BilingualText consentOnDetail{u"转换、润色和解释可以处理你选择的文字。",
                                               u"Convert, Polish, and Explain can process the text you choose."};
inline constexpr BilingualText consentOffDetail{u"开启后可使用转换、润色和解释。",
                                                u"Turn it on to use Convert, Polish, and Explain."};
// The same promise stands in consentStatusFooter on the privacy page. Both hold only while no
// request leaves with the consent off, so a new feature that sends text has to respect that
// switch.
inline constexpr BilingualText permissionFooter{
    u"关闭时，Quillvane 不会把任何文字发送到 AI 服务，键盘输入不受影响。",
    u"While this is off, Quillvane sends no text to any AI service. Typing is unaffected."};
inline constexpr BilingualText inputLanguagesHeader{u"输入语言", u"Input Languages"};
// Only the number chosen is a marker; the 3 is fixed text. With two languages on, the English
// reads "2/3 selected".
inline constexpr BilingualText selectedCounter{u"已选 %1/3", u"%1/3 selected"};
inline constexpr BilingualText englishTitle{u"英文会自动保留", u"English stays as typed"};
inline constexpr BilingualText englishDetail{u"英文、产品名、代码和链接会保持原样。",
                                             u"English, product names, code, and links remain unchanged."};
inline constexpr BilingualText alwaysOn{u"始终开启", u"Always on"};
inline constexpr BilingualText limitNotice{u"最多选择 3 种语言。请先关闭一种再选择其他语言。",
                                           u"You can select up to 3 languages. Turn one off before choosing another."};
inline constexpr BilingualText scriptHeader{u"从拉丁字母转换", u"Convert from Latin typing"};
inline constexpr BilingualText scriptFooter{
    u"把拼音、罗马字和拉丁转写转换成对应文字。",
    u"Convert Pinyin, Romaji, and Latin transliteration into the intended writing system."};
inline constexpr BilingualText toneHeader{u"恢复越南语声调", u"Restore Vietnamese tones"};
inline constexpr BilingualText toneFooter{u"保留拉丁字母，并补全附加符号和声调。",
                                          u"Keep the Latin script while restoring diacritics and tones."};
// The heading that carries a count; accentTitle is the one without a marker and names the purpose
// instead. Filling %1 into accentTitle would lose the number.
inline constexpr BilingualText accentTitleCount{u"更多语言 · 已选 %1", u"More languages · %1 selected"};
inline constexpr BilingualText accentTitle{u"更多语言 · 恢复重音", u"More languages · Restore accents"};
// Names the languages of the group one by one, so adding or removing a language there means
// editing this line.
inline constexpr BilingualText accentSubtitle{u"法语、西班牙语、德语和意大利语", u"French, Spanish, German, and Italian"};
inline constexpr BilingualText accentExplanation{
    u"这些语言本来就能直接输入。开启后，“转换”会恢复重音、撇号和标点。",
    u"You can already type these languages directly. Enable them when you want Convert to restore accents, "
    u"apostrophes, and punctuation."};
inline constexpr BilingualText moreOptions{u"更多选项", u"More options"};
// This and the next two summarise the options behind "More options": both, the preferred language
// alone, or the Japanese style alone. There is no text for neither, so the row has nothing to say
// when no option applies.
inline constexpr BilingualText optionsBoth{u"优先语言、日语写法", u"Preferred language and Japanese style"};
inline constexpr BilingualText optionsPreferred{u"优先语言", u"Preferred language"};
inline constexpr BilingualText optionsJapanese{u"日语写法", u"Japanese writing style"};
inline constexpr BilingualText preferWhenUnsure{u"判断不出来时，优先使用", u"When unsure, prefer"};
// Sets the bounds of the choice above it: the preferred language settles only an ambiguous text,
// and only among the languages that are enabled.
inline constexpr BilingualText preferNote{u"只在同一段文字可能属于多种已启用语言时使用。",
                                          u"Used only when the same text could match more than one enabled language."};
inline constexpr BilingualText japaneseStyle{u"日语写法", u"Japanese writing style"};
// The two choices under japaneseStyle. The second says "prefer", so it does not promise an output
// free of kanji.
inline constexpr BilingualText japaneseNatural{u"自然日文", u"Natural Japanese"};
inline constexpr BilingualText japaneseKana{u"尽量使用假名", u"Prefer Kana"};
// %1 is what is typed and %2 what comes out. With nihao and 你好 the English reads "Type nihao →
// 你好".
inline constexpr BilingualText exampleLine{u"输入 %1 → %2", u"Type %1 → %2"};

// ---- privacy and about ----
inline constexpr BilingualText privacyTitle{u"隐私与关于", u"Privacy & About"};
inline constexpr BilingualText privacySubtitle{u"查看文字处理方式与产品信息。",
                                               u"Review how text is processed and find product information."};
inline constexpr BilingualText textProcessingHeader{u"文字处理", u"Text Processing"};
inline constexpr BilingualText startedByYou{u"由你主动开始", u"Started by you"};
inline constexpr BilingualText startedByYouDetail{
    u"只有点按转换、润色或解释时，Quillvane 才会处理文字。",
    u"Quillvane processes text only when you choose Convert, Polish, or Explain."};
inline constexpr BilingualText textIncluded{u"处理范围", u"Text included"};
inline constexpr BilingualText textIncludedDetail{
    u"转换会处理当前段落；润色和解释会处理你选择的文字。",
    u"Convert processes the current paragraph; Polish and Explain process the text you select."};
inline constexpr BilingualText hideSensitive{u"隐藏敏感内容", u"Hide sensitive content"};
// The words password: and secret: are typed as they stand, so they are the same in both languages.
// They must match the prefixes the hiding step looks for; translating them would send users to a
// prefix that does nothing.
inline constexpr BilingualText hideSensitiveDetail{
    u"在敏感值前写 password: 或 secret:，Quillvane 会先隐藏它。",
    u"Prefix a sensitive value with password: or secret: and Quillvane hides it first."};
inline constexpr BilingualText aiService{u"AI 服务", u"AI service"};
// This and routingOwnKey tell the user who receives the text: the gateway, or the chosen provider
// directly. Showing the wrong one would misstate where the text goes, so the choice must follow
// the road actually in use.
inline constexpr BilingualText routingManaged{
    u"当前使用 Quillvane 账号的 AI 服务，请求经过 Quillvane 的网关。",
    u"Currently using the AI service on your Quillvane account; requests go through the Quillvane gateway."};
inline constexpr BilingualText routingOwnKey{
    u"当前使用自带 API Key，请求直接发往你在“账号与积分”中配置的服务商。",
    u"Currently using your own API key; requests go straight to the provider configured under Account & Credits."};
inline constexpr BilingualText on{u"已开启", u"On"};
inline constexpr BilingualText off{u"未开启", u"Off"};
// Sends the user to the Conversion page by name, so it has to follow any change to
// conversionTitle.
inline constexpr BilingualText consentStatusFooter{
    u"在“转换”中开启或关闭。关闭时 Quillvane 不会把任何文字发送到 AI 服务。",
    u"Turn it on or off under Conversion. While it is off, Quillvane sends no text to any AI service."};
inline constexpr BilingualText usageDataHeader{u"产品使用数据", u"Product Usage Data"};
inline constexpr BilingualText shareUsageData{u"共享产品使用数据", u"Share product usage data"};
// A promise about content: before a field is added to the usage data, hold it against this list.
inline constexpr BilingualText usageDataDetail{
    u"产品使用数据不包含你的输入、输出、邮箱、剪贴板内容或凭据。",
    u"Product usage data does not include your input, output, email, clipboard contents, or credentials."};
inline constexpr BilingualText policiesHeader{u"政策与支持", u"Policies & Support"};
inline constexpr BilingualText privacyPolicy{u"隐私政策", u"Privacy Policy"};
inline constexpr BilingualText termsOfUse{u"使用条款", u"Terms of Use"};
inline constexpr BilingualText support{u"支持与反馈", u"Support & Feedback"};
inline constexpr BilingualText website{u"Quillvane 网站", u"Quillvane Website"};
inline constexpr BilingualText aboutHeader{u"关于 Quillvane", u"About Quillvane"};
inline constexpr BilingualText version{u"版本", u"Version"};
inline constexpr BilingualText build{u"构建", u"Build"};
inline constexpr BilingualText legalNotice{u"© Halvoric。保留所有权利。", u"© Halvoric. All rights reserved."};

// ---- overview ----
inline constexpr BilingualText loadingAccount{u"正在读取账户状态…", u"Loading account status…"};
inline constexpr BilingualText statusHeader{u"状态", u"Status"};
inline constexpr BilingualText interfaceHeader{u"界面", u"Interface"};
inline constexpr BilingualText interfaceFooter{u"此设置只改变 Quillvane 的界面文案，不改变转换语言。",
                                               u"This changes Quillvane’s interface, not the languages used for conversion."};
inline constexpr BilingualText displayLanguage{u"显示语言", u"Display language"};
inline constexpr BilingualText systemDefault{u"跟随系统", u"System Default"};
// The small headings above the overview's main message; eyebrowUpdate further down belongs with
// these three.
inline constexpr BilingualText eyebrowReady{u"就绪", u"Ready"};
inline constexpr BilingualText eyebrowSetup{u"设置", u"Setup"};
inline constexpr BilingualText eyebrowAttention{u"需要处理", u"Needs attention"};
// Short names for the three parts of the setup: consent, input method and AI service.
inline constexpr BilingualText progressConsent{u"许可", u"Consent"};
inline constexpr BilingualText progressInputMethod{u"输入法", u"Input method"};
// The AI service on either road: signing in (with credits) or the own key.
inline constexpr BilingualText progressAIService{u"AI 服务", u"AI service"};
// English needs a singular, so 1 takes this text ("1 step left") and 2 takes stepsLeft ("2 steps
// left"). The Chinese has no plural and is the same in both.
inline constexpr BilingualText stepLeft{u"还差 %1 步", u"%1 step left"};
inline constexpr BilingualText stepsLeft{u"还差 %1 步", u"%1 steps left"};
inline constexpr BilingualText ownKeyReadyTitle{u"使用自带 API Key", u"Using your own API key"};
inline constexpr BilingualText allSet{u"一切就绪", u"All set"};
// %1 takes the output languages and %2 the key to press. With "French, German" and pressCapsLock
// the English reads "Outputs French, German · Switch to Quillvane, then press Caps Lock to
// convert".
inline constexpr BilingualText readyMessage{u"输出%1 · 切换到 Quillvane 后%2转换", u"Outputs %1 · Switch to Quillvane, then %2 to convert"};
// Ready, but no Convert key that is on works on this desktop (Caps Lock alone
// where the Caps key keeps locking capitals, or both keys off).
inline constexpr BilingualText noConvertKeyTitle{u"没有可用的转换键", u"No Convert key works here"};
inline constexpr BilingualText noConvertKeyDetail{
    u"在此桌面上，已开启的快捷键都不会转换（Caps Lock 键照常锁定大写）。开启 Alt+Return 即可转换。",
    u"None of the shortcuts that are on converts on this desktop (Caps Lock keeps locking capitals). Turn on "
    u"Alt+Return to convert."};
inline constexpr BilingualText turnOnAltReturn{u"开启 Alt+Return", u"Turn On Alt+Return"};
// Fits %1 of readyMessage when there is no output language to name: "Outputs English only".
inline constexpr BilingualText englishOnly{u"仅保留英文", u"English only"};
// Goes between language names. The English has a space after the comma; the Chinese mark is full
// width and needs none.
inline constexpr BilingualText languageJoiner{u"、", u", "};
// The Chinese ends in a space because readyMessage puts 转换 straight after %2; without it "Caps
// Lock" would run into that word. The English template has its own space, so the English text has
// none.
inline constexpr BilingualText pressCapsLock{u"短按 Caps Lock ", u"press Caps Lock"};
inline constexpr BilingualText pressOptionReturn{u"按 Alt+Return ", u"press Alt+Return"};
// The stronger of two update messages: here conversion has stopped working for this version.
// updateAvailableTitle only tells of a newer one.
inline constexpr BilingualText updateRequiredTitle{u"需要更新", u"Update required"};
inline constexpr BilingualText updateRequiredDetail{u"此版本已不再支持转换。更新后继续使用。",
                                                    u"This version no longer supports conversion. Update to continue."};
inline constexpr BilingualText updateApp{u"更新应用", u"Update App"};
inline constexpr BilingualText conversionUnavailable{u"转换不可用", u"Conversion unavailable"};
// Says that typing still works, as outOfCreditsDetail does, so that a user does not take a lost AI
// service for a broken keyboard.
inline constexpr BilingualText fullAccessOffDetail{
    u"键盘无法访问网络。转换、润色和解释不可用，键盘输入不受影响。",
    u"The keyboard cannot reach the network. Convert, Polish, and Explain are unavailable; typing is unaffected."};
inline constexpr BilingualText openSettings{u"打开设置", u"Open Settings"};
inline constexpr BilingualText outOfCreditsTitle{u"积分已用完", u"Out of credits"};
inline constexpr BilingualText outOfCreditsDetail{u"积分已用完。键盘输入不受影响。",
                                                  u"You are out of credits. Typing is unaffected."};
inline constexpr BilingualText getCredits{u"获取积分", u"Get Credits"};
// For a connection that was set up and then failed, hence "check". connectionStepDetail is for one
// still to be filled in, and setUpConnection is worded to match it.
inline constexpr BilingualText connectionFailedDetail{u"上次连接失败。检查服务商与 API Key。",
                                                      u"The last connection failed. Check your provider and API key."};
inline constexpr BilingualText checkConnection{u"检查连接", u"Check Connection"};
inline constexpr BilingualText consentStepDetail{u"开启后即可使用转换、润色和解释。",
                                                 u"Turn it on to use Convert, Polish, and Explain."};
inline constexpr BilingualText turnOn{u"开启", u"Turn On"};
inline constexpr BilingualText accountStepDetail{u"登录后即可使用转换。", u"Sign in to start converting."};
inline constexpr BilingualText signIn{u"登录", u"Sign In"};
// The other way past the sign-in step: an own key also satisfies the AI service part of the setup.
inline constexpr const BilingualText &useOwnKeyInstead = AccountTexts::useOwnKeyInstead;
// A passing state while the credits are being read, not a finding that there are none;
// outOfCreditsTitle says that.
inline constexpr BilingualText creditsStepDetail{u"正在读取当前账号的积分状态。", u"Reading the current account credit status."};
inline constexpr BilingualText openAccount{u"打开账号与积分", u"Open Account & Credits"};
inline constexpr BilingualText serviceStepDetail{u"当前电脑还没有可用的 AI 服务凭证。",
                                                 u"This computer does not have a usable AI service credential yet."};
inline constexpr BilingualText connectionStepDetail{u"填写你的服务商与 API Key，然后检查连接。",
                                                    u"Enter your provider and API key, then check the connection."};
inline constexpr BilingualText setUpConnection{u"填写连接", u"Set Up Connection"};
// The own key is entered and its check passed, but the keyring would not store it.
inline constexpr const BilingualText &keyNotStored = SettingsTexts::ownKeyNotStored;
inline constexpr BilingualText eyebrowUpdate{u"更新", u"Update"};
inline constexpr BilingualText updateAvailableTitle{u"有可用更新", u"Update available"};
inline constexpr BilingualText updateAvailableMessage{u"已有新版本可供安装。", u"A newer version is available."};
inline constexpr BilingualText open{u"打开", u"Open"};
// What a screen reader calls an Open button: "%1" is the section it opens.
inline constexpr BilingualText openSection{u"打开%1", u"Open %1"};
// The consent row when it is on; consentTurnOn is the same row when it is off and says what
// turning it on gives.
inline constexpr BilingualText consentAllowed{u"已允许", u"Allowed"};
inline constexpr BilingualText consentTurnOn{u"开启后可使用转换、润色和解释", u"Turn on to use Convert, Polish, and Explain"};
inline constexpr BilingualText ownKeyAccount{u"自带 API Key", u"Your own API key"};
inline constexpr BilingualText quillvaneAccount{u"Quillvane 账号", u"Quillvane account"};
inline constexpr BilingualText keyExpired{u"API Key 已过期", u"API key expired"};
inline constexpr BilingualText connectionFailed{u"连接失败", u"Connection failed"};
// In this text, connectToContinue and keyWaitsForKeyring, %1 comes first and the state follows the
// dot, so the row keeps its shape as the state changes.
inline constexpr BilingualText connected{u"%1 · 连接正常", u"%1 · Connected"};
inline constexpr BilingualText connectToContinue{u"%1 · 需要连接", u"%1 · Connect to continue"};
// The check passed, but the keyring would not store the key.
inline constexpr BilingualText keyWaitsForKeyring{u"%1 · API Key 尚未存入密钥环，请再次检查连接",
                                                  u"%1 · Key not saved in the keyring: check the connection again"};
inline constexpr BilingualText signInRequired{u"需要登录", u"Sign in required"};

// ---- input method ----
inline constexpr BilingualText inputMethodTitle{u"输入法", u"Input Method"};
inline constexpr BilingualText inputMethodSubtitle{
    u"安装 Quillvane 输入法，并选择用哪个键触发转换。",
    u"Install the Quillvane input method and choose which key triggers a conversion."};
inline constexpr BilingualText installationHeader{u"安装", u"Installation"};
inline constexpr BilingualText statusLabel{u"状态", u"Status"};
// This and the other references in this group show the installer's own words, so a running or
// offered action reads the same on this page as in the installer.
inline constexpr const BilingualText &installing = InstallerTexts::installing;
inline constexpr const BilingualText &uninstalling = InstallerTexts::uninstalling;
inline constexpr BilingualText reinstall{u"重新安装", u"Reinstall"};
inline constexpr const BilingualText &updateInputMethod = InstallerTexts::updateInputMethod;
inline constexpr const BilingualText &repairInstallation = InstallerTexts::repairInstallation;
inline constexpr BilingualText sourceMissingButton{u"安装源缺失", u"Installer Source Missing"};
// The button for GNOME, where sources are added in Settings; openIbusPreferences is its
// counterpart elsewhere. The button has to agree with the step 2 text shown beside it.
inline constexpr BilingualText openKeyboardSettings{u"打开键盘设置", u"Open Keyboard Settings"};
inline constexpr const BilingualText &openIbusPreferences = InstallerTexts::openIbusPreferences;
inline constexpr BilingualText showComponent{u"在文件管理器中显示组件", u"Show Component in File Manager"};
// Opens the question below, while uninstallConfirm answers it. The English is the same word in
// both, but the Chinese names the input method here and only the action there.
inline constexpr BilingualText uninstall{u"卸载输入法", u"Uninstall"};
inline constexpr BilingualText uninstallTitle{u"卸载 Quillvane 输入法？", u"Uninstall the Quillvane input method?"};
inline constexpr BilingualText uninstallMessage{
    u"这会从这台电脑移除 Quillvane 输入法。你可以稍后重新安装。",
    u"This removes the Quillvane input method from this computer. You can reinstall it later."};
inline constexpr BilingualText cancel{u"取消", u"Cancel"};
inline constexpr BilingualText uninstallConfirm{u"卸载", u"Uninstall"};
inline constexpr BilingualText setupSteps{u"安装步骤", u"Setup steps"};
// Named, not counted: the overview and the guide count other things.
inline constexpr BilingualText stepsDone{u"已全部完成", u"All done"};
// The input method's steps are done, but the setup is not.
inline constexpr BilingualText stepsDoneSetupNot{u"这些步骤已完成；设置尚未完成，下一步见“概览”",
                                                 u"These steps are done; setup is not complete yet: the Overview shows what is next"};
// A case of its own because the next step is known: the key has to be checked again before it is
// stored. stepsDoneSetupNot can only point to the Overview, so showing it here would send the user
// the long way round.
inline constexpr BilingualText stepsDoneKeyNotStored{
    u"这些步骤已完成；API Key 尚未存入密钥环，下一步是在“账号与积分”中再次检查连接",
    u"These steps are done; the API key is not saved in the keyring yet: check the connection again on Account & Credits"};
// Tells the user to expand the steps, so it fits only while they are folded; stepsExpanded is the
// same line without that hint.
inline constexpr BilingualText stepsFolded{u"安装、添加、切换，展开查看", u"Install, add, switch — expand to read them"};
inline constexpr BilingualText stepsExpanded{u"安装、添加、切换", u"Install, add, switch"};
inline constexpr BilingualText step1Title{u"安装 Quillvane", u"Install Quillvane"};
// Steps 1 and 2 each have a text for GNOME's Settings and one for IBus Preferences. Pick both by
// the same test, or step 1 would name one tool and step 2 the other.
inline constexpr BilingualText step1Detail{u"安装键盘组件，完成后即可在设置中添加。",
                                           u"Install the keyboard component, then add it in Settings."};
inline constexpr BilingualText step1DetailIbus{u"安装键盘组件，完成后即可在 IBus 首选项中添加。",
                                               u"Install the keyboard component, then add it in IBus Preferences."};
inline constexpr BilingualText step2Title{u"添加到输入法", u"Add the input method"};
inline constexpr BilingualText step2Detail{u"打开“设置 › 键盘 › 输入源”，按“+”添加 Quillvane。",
                                           u"Open Settings › Keyboard › Input Sources, then use “+” to add Quillvane."};
inline constexpr BilingualText step2DetailIbus{
    u"打开“IBus 首选项”，选择“输入法 › 添加”，在“其他”中选中 Quillvane。",
    u"Open IBus Preferences, choose Input Method › Add, then pick Quillvane under Other."};
inline constexpr BilingualText step3Title{u"切换并开始输入", u"Switch and start typing"};
inline constexpr BilingualText step3Detail{u"完成一段拉丁字母输入，再使用你选择的快捷键进行转换。",
                                           u"Finish a Latin-script phrase, then convert it with your chosen shortcut."};
// The current paragraph is what Convert works on; the action menu below also offers Polish and
// Explain, which work on the selection.
inline constexpr BilingualText convertHeader{u"转换当前段落", u"Convert Current Paragraph"};
inline constexpr BilingualText actionMenuHeader{u"操作菜单", u"Action Menu"};
inline constexpr BilingualText actionMenuFooter{
    u"转换处理当前段落；润色和解释处理你选择的文字。",
    u"Convert processes the current paragraph; Polish and Explain process the text you select."};
inline constexpr BilingualText capsLockTitle{u"短按 Caps Lock 键", u"Press Caps Lock"};
// Holds only where the Caps key converts. Elsewhere capsLockDetailHere takes its place, since this
// text would promise a conversion while the key locks capitals.
inline constexpr BilingualText capsLockDetail{
    u"切换到 Quillvane 后，短按即可转换当前段落。",
    u"When Quillvane is active, press once to convert the current paragraph."};
// Where the Caps key does not convert (a desktop that does not apply GNOME's keyboard options).
inline constexpr BilingualText capsLockDetailHere{
    u"在此桌面上 Caps Lock 键照常锁定大写，不会转换。请使用 Alt+Return。",
    u"On this desktop Caps Lock keeps locking capitals and does not convert. Use Alt+Return."};
// Key names are not translated, so both languages are the same.
inline constexpr BilingualText optionReturnTitle{u"Alt+Return", u"Alt+Return"};
inline constexpr BilingualText optionReturnDetail{
    u"在 GNOME 以外的桌面上，或 Caps Lock 键被其他软件占用时使用。",
    u"Use on desktops other than GNOME, or when another app already uses Caps Lock."};
inline constexpr BilingualText actionMenuTitle{u"操作菜单", u"Action Menu"};
// Offers two shortcuts, one of them with Caps Lock. actionMenuDetailHere leaves that one out, so
// choose between them by the same test as between capsLockDetail and capsLockDetailHere.
inline constexpr BilingualText actionMenuDetail{
    u"按 Alt+Caps Lock 或 Alt+Shift+Return，在光标附近显示转换、润色和解释。",
    u"Press Alt+Caps Lock or Alt+Shift+Return to show Convert, Polish, and Explain near the insertion point."};
inline constexpr BilingualText actionMenuDetailHere{
    u"按 Alt+Shift+Return，在光标附近显示转换、润色和解释。",
    u"Press Alt+Shift+Return to show Convert, Polish, and Explain near the insertion point."};
inline constexpr BilingualText whenShortcutsWork{u"使用条件", u"When Shortcuts Work"};
inline constexpr BilingualText capsSwitchTitle{u"Caps Lock 键在 GNOME 上转换", u"Caps Lock converts on GNOME"};
// Tells the user that their own keyboard options are changed while Quillvane is selected and
// restored afterwards. The text has to stay true to both halves, as a user who misses a layout
// shortcut will look for the reason here.
inline constexpr BilingualText capsSwitchDetail{
    u"选中 Quillvane 时，它会暂时移除让 Caps Lock 键另作他用的键盘选项（如切换布局），之后再恢复。其他桌面请使用 Alt+Return。",
    u"While Quillvane is selected, it sets aside keyboard options that give Caps Lock another role (such as "
    u"switching layouts) and puts them back afterwards. On other desktops, use Alt+Return."};
inline constexpr BilingualText switchFirstTitle{u"先切换到 Quillvane 输入法", u"Switch to the Quillvane input method first"};
inline constexpr BilingualText switchFirstDetail{u"快捷键只在 Quillvane 处于当前输入法时生效。",
                                                 u"Shortcuts work while Quillvane is the active input method."};
inline constexpr BilingualText terminalTitle{u"部分终端 App 需要先选择文字", u"Some terminal apps require a selection"};
// Convert normally needs no selection, because it takes the current paragraph. This is the
// exception: where the paragraph cannot be read, the selected text is used in its place.
inline constexpr BilingualText terminalDetail{u"如果无法读取完整段落，请先选中文字再使用转换。",
                                              u"If the full paragraph is unavailable, select the text before using Convert."};
inline constexpr BilingualText tutorialHeader{u"教程", u"Tutorial"};
inline constexpr BilingualText openTutorial{u"重新打开首次设置", u"Open Setup Tutorial"};

} // namespace quill::SetupTexts
