/*
 * Holds the interface texts of the language-pack page and its word-list sheet as compile-time
 * pairs, Chinese first and English second. MacCopy::text picks the language, and callers fill %1
 * afterwards with arg(), so both halves of a pair must keep the placeholder.
 */
#pragma once

#include "platform/locale/TextPicker.h"

namespace quill::LanguagePackTexts {

// The language-pack page and its word-list sheet.
inline constexpr BilingualText pageTitle{u"语言包", u"Language Packs"};
inline constexpr BilingualText pageSubtitle{u"查看并管理转换时使用的快捷词句和术语名称。",
                                            u"View and manage shortcut phrases and terminology used during conversion."};
inline constexpr BilingualText catalogUnavailable{u"目录暂不可用", u"Catalog unavailable"};
// packPriceText fills in the credits, so 30 gives "30 credits"; a price of 0 takes `free` instead.
inline constexpr BilingualText price{u"%1 积分", u"%1 credits"};
inline constexpr BilingualText free{u"免费", u"Free"};
inline constexpr BilingualText shortcutPhrases{u"快捷词句", u"Shortcut phrases"};
inline constexpr BilingualText knowledgeBase{u"知识库", u"Knowledge base"};
inline constexpr BilingualText termsAndNames{u"术语与名称", u"Terms and names"};
// Used from one row upwards: packCountText returns no text for a count below 1.
inline constexpr BilingualText itemCount{u"%1 项", u"%1 items"};
inline constexpr BilingualText enabled{u"已启用", u"Enabled"};
inline constexpr BilingualText disabled{u"已停用", u"Disabled"};
inline constexpr BilingualText viewWordList{u"查看词表", u"View Word List"};
inline constexpr BilingualText download{u"下载", u"Download"};
// Carries the price in the button itself, from the same priceCredits as the price capsule.
inline constexpr BilingualText buyAndDownload{u"购买并下载 · %1 积分", u"Buy and download · %1 credits"};
// Title of a button that stays disabled, since packCardState never enables this action.
inline constexpr BilingualText signInRequired{u"需要登录", u"Sign in required"};

inline constexpr BilingualText done{u"完成", u"Done"};
// The word-list sheet, as a screen reader names it.
inline constexpr BilingualText wordListSheet{u"%1 词表", u"%1 Word List"};
// Counts all rows of the pack, so the number stays put while the user searches.
inline constexpr BilingualText wordListCount{u"词表预览 · %1 项", u"Word list preview · %1 items"};
inline constexpr BilingualText searchPlaceholder{u"搜索拼音、词语或名称", u"Search input, phrase, or name"};
inline constexpr BilingualText notDownloadedTitle{u"尚未下载词表", u"Word list not downloaded"};
inline constexpr BilingualText notDownloadedDescription{u"下载后可查看完整内容。",
                                                        u"Download this pack to view its full contents."};
// %1 is the search exactly as typed.
inline constexpr BilingualText noResultsTitle{u"没有与“%1”相关的结果", u"No Results for “%1”"};
inline constexpr BilingualText noResultsDescription{u"请检查拼写或换个词搜索。",
                                                    u"Check the spelling or try a new search."};
inline constexpr BilingualText enablePack{u"启用此语言包", u"Enable this language pack"};

} // namespace quill::LanguagePackTexts
