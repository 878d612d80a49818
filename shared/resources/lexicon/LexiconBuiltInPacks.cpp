// The two language packs both programs carry, and the constant tables they
// are built from. Copied row for row from the product's pack definitions.
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"

namespace quill::lexicon {

namespace {

// Both pointers refer to string literals, which lets the table be constexpr; QStrings are made
// only when chineseBaseShortsTable() first runs.
struct ShortcutRow {
    const char16_t *typed;
    const char16_t *output;
};

// Whole typed inputs (lower-case pinyin, no spaces or tones) and their output.
constexpr ShortcutRow kChineseBaseShorts[] = {
    {u"baba", u"爸爸"},
    {u"baibai", u"拜拜"},
    {u"baochilianxi", u"保持联系"},
    {u"baoqian", u"抱歉"},
    {u"buhao", u"不好"},
    {u"buhaoyisi", u"不好意思"},
    {u"buhui", u"不会"},
    {u"bukeneng", u"不可能"},
    {u"bukeqi", u"不客气"},
    {u"buneng", u"不能"},
    {u"buqueding", u"不确定"},
    {u"bushi", u"不是"},
    {u"bushide", u"不是的"},
    {u"budui", u"不对"},
    {u"buxiang", u"不想"},
    {u"buxing", u"不行"},
    {u"buyao", u"不要"},
    {u"buyong", u"不用"},
    {u"buyongxie", u"不用谢"},
    {u"buzhidao", u"不知道"},
    {u"buzhongyao", u"不重要"},
    {u"dakai", u"打开"},
    {u"daoshihou", u"到时候"},
    {u"dengdeng", u"等等"},
    {u"dengwo", u"等我"},
    {u"dengyixia", u"等一下"},
    {u"doukeyi", u"都可以"},
    {u"duibuqi", u"对不起"},
    {u"duide", u"对的"},
    {u"duima", u"对吗"},
    {u"duoxie", u"多谢"},
    {u"fasong", u"发送"},
    {u"fuzhi", u"复制"},
    {u"ganxie", u"感谢"},
    {u"guanbi", u"关闭"},
    {u"hao", u"好"},
    {u"haoa", u"好啊"},
    {u"haoba", u"好吧"},
    {u"haode", u"好的"},
    {u"haodea", u"好的啊"},
    {u"haojiubujian", u"好久不见"},
    {u"he", u"和"},
    {u"hengaoxing", u"很高兴"},
    {u"hengaoxingrenshini", u"很高兴认识你"},
    {u"huitoujian", u"回头见"},
    {u"jiayou", u"加油"},
    {u"jieshule", u"结束了"},
    {u"jintian", u"今天"},
    {u"jixu", u"继续"},
    {u"kaishiba", u"开始吧"},
    {u"kanbudong", u"看不懂"},
    {u"keyi", u"可以"},
    {u"keyia", u"可以啊"},
    {u"keyide", u"可以的"},
    {u"keyima", u"可以吗"},
    {u"laibuliao", u"来不了"},
    {u"mafanni", u"麻烦你"},
    {u"mama", u"妈妈"},
    {u"manzou", u"慢走"},
    {u"mashang", u"马上"},
    {u"mashanglai", u"马上来"},
    {u"meibanfa", u"没办法"},
    {u"meicuo", u"没错"},
    {u"meiguanxi", u"没关系"},
    {u"meishi", u"没事"},
    {u"meishier", u"没事儿"},
    {u"meiwenti", u"没问题"},
    {u"meiyou", u"没有"},
    {u"mima", u"密码"},
    {u"mingbai", u"明白"},
    {u"mingbaile", u"明白了"},
    {u"mingtian", u"明天"},
    {u"mingtianjian", u"明天见"},
    {u"mingzaoshang", u"明天早上"},
    {u"nihao", u"你好"},
    {u"nihaoma", u"你好吗"},
    {u"nizaima", u"你在吗"},
    {u"qingchaoshou", u"请查收"},
    {u"qingdengyixia", u"请等一下"},
    {u"qinghuifu", u"请回复"},
    {u"qingwen", u"请问"},
    {u"queding", u"确定"},
    {u"quxiao", u"取消"},
    {u"shanchu", u"删除"},
    {u"shaodeng", u"稍等"},
    {u"shenme", u"什么"},
    {u"shenmeshihou", u"什么时候"},
    {u"shenmeyisi", u"什么意思"},
    {u"shibushi", u"是不是"},
    {u"shide", u"是的"},
    {u"shima", u"是吗"},
    {u"shoudao", u"收到"},
    {u"shoudaole", u"收到了"},
    {u"suanle", u"算了"},
    {u"suibian", u"随便"},
    {u"tingbudong", u"听不懂"},
    {u"tingyixia", u"停一下"},
    {u"wanan", u"晚安"},
    {u"wanshang", u"晚上"},
    {u"wanshanghao", u"晚上好"},
    {u"wanshangjian", u"晚上见"},
    {u"weishenme", u"为什么"},
    {u"wodaole", u"我到了"},
    {u"wodengni", u"我等你"},
    {u"wolaile", u"我来了"},
    {u"wozaizheli", u"我在这里"},
    {u"wozhidaole", u"我知道了"},
    {u"wusuowei", u"无所谓"},
    {u"xianzaikeyi", u"现在可以"},
    {u"xiexie", u"谢谢"},
    {u"xing", u"行"},
    {u"xingba", u"行吧"},
    {u"xingde", u"行的"},
    {u"xingma", u"行吗"},
    {u"xinkule", u"辛苦了"},
    {u"yihuir", u"一会儿"},
    {u"yihuirjian", u"一会儿见"},
    {u"youkongma", u"有空吗"},
    {u"zaigongsi", u"在公司"},
    {u"zaijia", u"在家"},
    {u"zaijian", u"再见"},
    {u"zailianxi", u"再联系"},
    {u"zailiao", u"再聊"},
    {u"zaima", u"在吗"},
    {u"zaimang", u"在忙"},
    {u"zaishuo", u"再说"},
    {u"zaoshang", u"早上"},
    {u"zaoshanghao", u"早上好"},
    {u"zenme", u"怎么"},
    {u"zenmeban", u"怎么办"},
    {u"zenmele", u"怎么了"},
    {u"zenmeyang", u"怎么样"},
    {u"zhidao", u"知道"},
    {u"zhongwu", u"中午"},
};

// A row written with {} for its extra forms gets two null slots, and one with a single form gets
// one. A third form needs a larger array.
struct BrandRow {
    const char16_t *name;
    // Forms after the name and its lower case (unused slots are null).
    const char16_t *extraForms[2];
    // README and API list only themselves.
    bool nameOnly;
};

// Row order is part of the data: platformBrandsPack() numbers its entries by position, so
// Quillvane is "b1" and ChatGPT "b2". Adding a row in the middle shifts the id of every row after
// it, while adding at the end leaves existing ids alone.
const BrandRow kBrandRows[] = {
    {u"Quillvane", {}, false},
    {u"ChatGPT", {u"Chat GPT"}, false},
    {u"OpenAI", {}, false},
    {u"Claude", {}, false},
    {u"Gemini", {}, false},
    {u"DeepSeek", {}, false},
    {u"Microsoft Copilot", {}, false},
    {u"GitHub Copilot", {}, false},
    {u"iPhone", {}, false},
    {u"iPad", {}, false},
    {u"MacBook", {}, false},
    {u"macOS", {u"Mac OS"}, false},
    {u"iOS", {}, false},
    {u"Android", {}, false},
    {u"Windows", {}, false},
    {u"Microsoft 365", {}, false},
    {u"App Store", {u"appstore"}, false},
    {u"TestFlight", {}, false},
    {u"Google Play", {u"googleplay"}, false},
    {u"Google Drive", {}, false},
    {u"Google Docs", {}, false},
    {u"Gmail", {}, false},
    {u"YouTube", {}, false},
    {u"GitHub", {}, false},
    {u"GitLab", {}, false},
    {u"Visual Studio Code", {u"VS Code", u"vscode"}, false},
    {u"Xcode", {}, false},
    {u"SwiftUI", {}, false},
    {u"Jetpack Compose", {}, false},
    {u"TypeScript", {}, false},
    {u"JavaScript", {}, false},
    {u"Node.js", {u"nodejs"}, false},
    {u"React", {}, false},
    {u"Cloudflare", {}, false},
    {u"Supabase", {}, false},
    {u"PostgreSQL", {u"Postgres"}, false},
    {u"Notion", {}, false},
    {u"Slack", {}, false},
    {u"Discord", {}, false},
    {u"WeChat", {}, false},
    {u"README", {}, true},
    {u"API", {}, true},
};

// Without a length argument Qt reads up to the terminating zero, so the text must be a non-null,
// zero-terminated string. That is why callers skip null slots first.
QString fromUtf16(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// Builds the glossary pack from platformBrandTerms(). It leaves payload.localExact unset, so
// LexiconExactIndex takes no rows from it.
LexiconSyncPack platformBrandsPack()
{
    LexiconSyncPack pack;
    pack.packId = kPlatformBrandsPackId;
    pack.slug = QStringLiteral("common-technology-names");
    pack.kind = QStringLiteral("glossary");
    pack.title = {{QStringLiteral("en"), QStringLiteral("Common technology names")},
                  {QStringLiteral("zh"), QStringLiteral("常用科技名称")}};
    pack.visibility = QStringLiteral("public");
    pack.ownerType = QStringLiteral("platform");
    pack.actions = {QStringLiteral("convert"), QStringLiteral("polish"), QStringLiteral("explain")};
    pack.localeScope = {QStringLiteral("*")};
    pack.capabilities = {kPromptGlossaryCapability};
    pack.defaultEnabled = true;
    // Lower than the shortcut pack's 100, so builtInCatalogItems() puts this pack second even
    // though builtInPacks() lists it first.
    pack.priority = 10;
    // In both packs the number in contentHash equals the version, so change the two together when
    // the content changes.
    pack.version = 3;
    pack.contentHash = QStringLiteral("bundled-v3");
    const QList<BrandTerm> &terms = platformBrandTerms();
    // Loops by index because the position goes into the entry id.
    for (qsizetype i = 0; i < terms.size(); ++i) {
        LexiconSyncPack::Entry entry;
        // Ids count from 1, so index 0 becomes "b1".
        entry.id = u'b' + QString::number(i + 1);
        // The surface forms include the preferred name itself. For Visual Studio Code they are
        // "Visual Studio Code", "visual studio code", "VS Code" and "vscode", all leading to the
        // one preferred spelling.
        entry.surface = terms[i].forms;
        entry.preferred = terms[i].name;
        entry.doNotTranslate = true;
        entry.tags = QStringList{QStringLiteral("technology")};
        pack.payload.entries.append(entry);
    }
    return pack;
}

// Builds the shortcut pack, whose content sits entirely in payload.localExact; its entry and
// phrase lists get nothing here.
LexiconSyncPack chineseBaseShortsPack()
{
    LexiconSyncPack pack;
    pack.packId = kChineseBaseShortsPackId;
    pack.slug = QStringLiteral("chinese-base-shorts");
    pack.kind = QStringLiteral("language");
    pack.title = {{QStringLiteral("en"), QStringLiteral("Chinese base shorts")},
                  {QStringLiteral("zh"), QStringLiteral("中文基础短语")}};
    pack.visibility = QStringLiteral("public");
    pack.ownerType = QStringLiteral("platform");
    pack.actions = {QStringLiteral("convert")};
    pack.localeScope = {QStringLiteral("zh")};
    pack.capabilities = {kLocalExactCapability};
    pack.defaultEnabled = true;
    pack.priority = 100;
    pack.version = 2;
    pack.contentHash = QStringLiteral("bundled-v2");
    // One table under the chinese language id. LexiconExactIndex looks the table up by that same
    // constant, so under another key the shortcuts would never be found. The table is copied into
    // the pack, which leaves the shared one untouched.
    pack.payload.localExact = LexiconExactTables{{kChineseLanguageId,
                                                  chineseBaseShortsTable()}};
    return pack;
}

} // namespace

// mergedCatalog() drops delivered rows with these ids. It does not test the built-in rows against
// them, so a built-in pack should not be listed here.
const QStringList &retiredPackIds()
{
    static const QStringList ids{QStringLiteral("pack_legal_zh_starter"), QStringLiteral("pack_medical_demo")};
    return ids;
}

const QMap<QString, QString> &chineseBaseShortsTable()
{
    // The lambda runs on the first call only. insert() replaces an existing key, so if a typed
    // input were listed twice the later row would win. The map sorts its keys, so the order of the
    // rows above has no effect: "budui" is listed after "bushide" but comes before "buhao" in the
    // map.
    static const QMap<QString, QString> table = [] {
        QMap<QString, QString> rows;
        for (const ShortcutRow &row : kChineseBaseShorts)
            rows.insert(fromUtf16(row.typed), fromUtf16(row.output));
        return rows;
    }();
    return table;
}

const QList<BrandTerm> &platformBrandTerms()
{
    // Built on the first call, in the order of kBrandRows, since entry ids depend on that order.
    static const QList<BrandTerm> terms = [] {
        QList<BrandTerm> rows;
        for (const BrandRow &row : kBrandRows) {
            BrandTerm term;
            term.name = fromUtf16(row.name);
            // The name goes in first, as BrandTerm promises for its forms.
            term.forms.append(term.name);
            // README and API would otherwise gain "readme" and "api" as forms; the flag keeps each
            // to its single spelling.
            if (!row.nameOnly)
                term.forms.append(term.name.toLower());
            // Extra forms follow the name and its lower case, so ChatGPT ends up with "ChatGPT",
            // "chatgpt", "Chat GPT". The null test skips unused slots, which fromUtf16() must not
            // be given.
            for (const char16_t *form : row.extraForms) {
                if (form)
                    term.forms.append(fromUtf16(form));
            }
            rows.append(term);
        }
        return rows;
    }();
    return terms;
}

// The first call also builds the term list and the shortcut table through the two pack functions.
// Neither of them may call back into this function, because re-entering the initialisation of a
// static local is undefined behaviour.
QList<LexiconSyncPack> builtInPacks()
{
    // Built once; each call hands out its own copy of the list.
    static const QList<LexiconSyncPack> packs{platformBrandsPack(), chineseBaseShortsPack()};
    return packs;
}

} // namespace quill::lexicon
