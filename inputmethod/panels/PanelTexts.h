#pragma once

#include "platform/locale/TextPicker.h"

#include <QString>

namespace quill::PanelTexts {

// The action menu's entries, the explanation panel's title and its close
// button exist in Simplified Chinese only.
inline const QString convertParagraph = QStringLiteral("转换当前段落");
inline const QString polishSelection = QStringLiteral("润色选中文字");
inline const QString polishSentence = QStringLiteral("润色当前句");
inline const QString explainSelection = QStringLiteral("解释选中文字");
inline const QString explainSentence = QStringLiteral("解释当前句");
inline const QString explanationTitle = QStringLiteral("解释");
inline const QString explanationDone = QStringLiteral("完成");

// What the badges' symbols say to assistive technology.
inline constexpr BilingualText sensitiveContentHidden{u"敏感内容已隐藏", u"Sensitive content hidden"};
inline constexpr BilingualText textNotReplaced{u"文字未替换", u"Text was not replaced"};
inline constexpr BilingualText networkUnavailable{u"网络不可用", u"Network unavailable"};
inline constexpr BilingualText aiServiceError{u"AI 服务错误", u"AI service error"};
inline constexpr BilingualText setupRequired{u"需要完成设置", u"Setup required"};
inline constexpr BilingualText updateRequired{u"需要更新", u"Update required"};
inline constexpr BilingualText fieldUnreadable{u"读不到这里的文字：请先选中文字，或打开桌面的辅助功能",
                                               u"Can't read the text here: select it first, or turn on the desktop's accessibility"};

// The alert that asks for consent before any text goes to an AI service.
inline constexpr BilingualText consentTitle{u"启用 AI 文本处理", u"Enable AI text processing"};
inline constexpr BilingualText consentBodyManaged{
    u"转换会处理当前段落；润色和解释会处理你选择的文字。内容会发送到 Quillvane 使用的 AI 服务。",
    u"Convert processes the current paragraph; Polish and Explain process the text you select. The content is sent "
    u"to the AI service used by Quillvane."};
inline constexpr BilingualText consentBodyOwnKey{
    u"转换会处理当前段落；润色和解释会处理你选择的文字。内容会发送到你配置的 AI 服务。",
    u"Convert processes the current paragraph; Polish and Explain process the text you select. The content is sent "
    u"to your configured AI service."};
inline constexpr BilingualText consentAllow{u"允许并继续", u"Allow and Continue"};
inline constexpr BilingualText consentNotNow{u"暂不使用", u"Not Now"};

} // namespace quill::PanelTexts
