/*
 * Checks the glossary text that is built from lexicon packs for one action and an optional input
 * text. The fixture tests seed packs, disabled ids and configuration into fake preference suites
 * and compare the text that the store returns, from the header through the terms to the phrases.
 * The last test bypasses the store: it builds the block from an index over random packs and
 * compares it with a plain scan that serves as the reference. Packs have to be seeded before the
 * first block is asked for, because a pack cache loads them once.
 */
#include "shared/resources/lexicon/LexiconPackStore.h"
#include "shared/resources/lexicon/LexiconBuiltInPacks.h"
#include "shared/resources/lexicon/LexiconGlossaryBlock.h"

#include "tests/resources/lexicon/LexiconTestPacks.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "platform/text/Text.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quill {
namespace {

using test::encodePacks;
using test::makeEntry;
using test::makePack;
using Actions = ConvertConfigDocument::ActionsConfig;

const QString kHeader = lexicon::kDefaultGlossaryHeader;
// Start of each term line from the built-in brands pack: the pack's slug in brackets, not its id.
const QString kBrandSlug = QStringLiteral("- [common-technology-names] ");
const QStringList kAllActions{QStringLiteral("convert"), QStringLiteral("polish"), QStringLiteral("explain")};

// Each test gets its own suites and caches, so nothing stored in one test reaches another. The
// store is declared last because it is constructed from the members above it, and members are
// initialised in declaration order.
class LexiconGlossaryBlockTest : public ::testing::Test {
protected:
    // The default limits, 24 terms and 8 phrases, are what the tests below mean when they expect
    // 24 lines from the 42 brand terms.
    QString block(const QString &action, const std::optional<QString> &input, qsizetype maxEntries = 24,
                  qsizetype maxPhrases = 8)
    {
        return packs.glossaryInjectionBlock(action, input, maxEntries, maxPhrases);
    }
    // Call this before the first block of a test; the pack cache does not look at the stored packs
    // again after it has loaded them.
    void storePacks(const QList<LexiconSyncPack> &list)
    {
        suites.sharedSuite()->seed(LexiconPackStore::kSyncPacksKey, encodePacks(list));
    }
    // Replaces the whole disabled list. Tests with packs of their own use it to keep the 42 brand
    // terms out of the expected text.
    void disableBrands()
    {
        suites.sharedSuite()->seed(LexiconPackStore::kDisabledIdsKey,
                                   QStringList{lexicon::kPlatformBrandsPackId});
    }
    // Phrase lines begin with the same characters as term lines, so a text with phrases has to be
    // cut before it is passed in if terms alone are wanted.
    QStringList termLines(const QString &text)
    {
        QStringList terms = text.split(u'\n');
        terms.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("- [")); });
        return terms;
    }

    test::FakePreferenceSuites suites;
    test::ManualClock clock;
    // An undecodable default copy gives the minimal fallback, which has no
    // action settings.
    ConvertConfigCache configCache{QByteArray()};
    LexiconPackCache cache;
    LexiconPackStore packs{suites, clock, cache, configCache};
};

TEST_F(LexiconGlossaryBlockTest, HeaderFollowsKillSwitchAndPolicy)
{
    // Builds action settings with the third kill switch set to kill. With withPolicy false the
    // policy stays absent, which is a different case from a policy whose fields are absent.
    const auto actions = [](std::optional<bool> kill, std::optional<bool> enabled, std::optional<QString> header,
                            bool withPolicy = true) {
        Actions a;
        a.killSwitches = Actions::KillSwitches{std::nullopt, std::nullopt, kill};
        if (withPolicy)
            a.lexicon = Actions::LexiconPolicy{enabled, 3, 1, header};
        return a;
    };
    // An expected nullopt means that there is no block, while an empty string means a block whose
    // header is empty. The kill switch wins over an enabled policy, and an absent enabled flag
    // counts as enabled.
    const struct {
        const char *name;
        std::optional<Actions> actions;
        std::optional<QString> expected;
    } cases[] = {
        {"no action settings", std::nullopt, kHeader},
        {"empty action settings", Actions{}, kHeader},
        {"kill switch on", actions(true, true, QStringLiteral("H")), std::nullopt},
        {"kill switch off", actions(false, std::nullopt, QStringLiteral("H")), QStringLiteral("H")},
        {"policy disabled", actions(std::nullopt, false, QStringLiteral("H")), std::nullopt},
        {"policy without header", actions(std::nullopt, true, std::nullopt), kHeader},
        {"empty header counts", actions(std::nullopt, std::nullopt, QString()), QString()},
        {"no policy", actions(false, std::nullopt, std::nullopt, false), kHeader},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lexicon::glossaryHeader(c.actions), c.expected) << c.name;
}

TEST_F(LexiconGlossaryBlockTest, StoredDocumentCanSwitchTheBlockOffAndSetItsHeader)
{
    // Confirms that the block is on with the default header before any document is stored, so the
    // later results come from the stored documents.
    ASSERT_TRUE(block(QStringLiteral("polish"), std::nullopt).startsWith(kHeader + u'\n'));

    ConvertConfigDocument document = ConvertConfigStore::minimalFallbackDocument();
    document.configVersion = 7;
    document.actions = Actions{};
    // Line breaks at both ends of the header are stripped, among them the carriage return and
    // U+2028, but spaces stay. The two leading spaces and the one after the full stop therefore
    // appear in the expected text. Both limits are 1 here, so that a block which obeyed them would
    // be noticed.
    document.actions->lexicon = Actions::LexiconPolicy{true, 1, 1, QStringLiteral("\n\r  Use these terms. \u2028\n")};
    // This store shares the suites and the configuration cache with the fixture's pack store, so
    // the next block sees the document without a restart.
    ConvertConfigStore(suites, clock, configCache).store(document, std::nullopt);
    const QString withHeader = block(QStringLiteral("polish"), std::nullopt);
    EXPECT_TRUE(withHeader.startsWith(QStringLiteral("  Use these terms. \n### Terms\n")));
    // The policy's limits do not limit the block.
    EXPECT_EQ(termLines(withHeader).size(), 24);

    document.configVersion = 8;
    // An empty header is kept as set and not replaced by the default, which leaves an empty first
    // line in front of the terms.
    document.actions->lexicon->injectionHeader = QString();
    ConvertConfigStore(suites, clock, configCache).store(document, std::nullopt);
    EXPECT_TRUE(block(QStringLiteral("polish"), std::nullopt).startsWith(QStringLiteral("\n### Terms\n")));

    document.configVersion = 9;
    // The policy in the document still says enabled; the kill switch alone empties the block.
    document.actions->killSwitches = Actions::KillSwitches{std::nullopt, std::nullopt, true};
    ConvertConfigStore(suites, clock, configCache).store(document, std::nullopt);
    EXPECT_EQ(block(QStringLiteral("polish"), std::nullopt), QString());
}

TEST_F(LexiconGlossaryBlockTest, BuiltInBrandTermsWithoutInput)
{
    const QString text = block(QStringLiteral("polish"), std::nullopt);
    EXPECT_TRUE(text.startsWith(kHeader + QStringLiteral("\n### Terms\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("### Phrases")));
    const QStringList terms = termLines(text);
    ASSERT_EQ(terms.size(), 24);
    // Forms that differ from the preferred spelling stand left of the arrow and the preferred
    // spelling stands right. The preferred spelling itself is dropped from the left side even
    // though the pack lists it among the forms.
    EXPECT_EQ(terms.first(), kBrandSlug + QStringLiteral("quillvane \u2192 Quillvane (do_not_translate)"));
    EXPECT_EQ(terms[1], kBrandSlug + QStringLiteral("chatgpt / Chat GPT \u2192 ChatGPT (do_not_translate)"));
    EXPECT_EQ(terms.last(), kBrandSlug + QStringLiteral("github \u2192 GitHub (do_not_translate)"));
    // The header's own line break, the one after it, "### Terms", 24 terms.
    EXPECT_EQ(text.count(u'\n'), 27);

    // An empty input acts like an absent one, and a limit of 100 is above the 42 terms, so the
    // whole pack is listed in its own order. The last term has no other form than API, hence no
    // arrow.
    const QStringList all = termLines(block(QStringLiteral("convert"), QString(), 100, 8));
    ASSERT_EQ(all.size(), 42);
    EXPECT_EQ(all.last(), kBrandSlug + QStringLiteral("API (do_not_translate)"));
}

TEST_F(LexiconGlossaryBlockTest, TermsTheInputMentionsComeFirst)
{
    // Matching ignores case and word boundaries: "studios" mentions iOS because it contains "ios".
    // Any listed form counts, so "vscode" brings up Visual Studio Code. Mentioned terms keep their
    // order in the pack, not their order in the input.
    const struct {
        const char *name;
        QString input;
        QStringList firstTerms;
    } cases[] = {
        {"two mentions in pack order", QStringLiteral("Ask CLAUDE to review the GitHub PR"),
         {QStringLiteral("Claude"), QStringLiteral("GitHub")}},
        {"inside a longer word", QStringLiteral("two studios"), {QStringLiteral("iOS")}},
        {"through an added form", QStringLiteral("open it in vscode"), {QStringLiteral("Visual Studio Code")}},
        {"non-ASCII input", QStringLiteral("ÜBER CHATGPT"), {QStringLiteral("ChatGPT")}},
    };
    for (const auto &c : cases) {
        const QStringList terms = termLines(block(QStringLiteral("explain"), c.input));
        ASSERT_EQ(terms.size(), 24) << c.name;
        for (qsizetype i = 0; i < c.firstTerms.size(); ++i)
            EXPECT_TRUE(terms[i].contains(QStringLiteral("\u2192 ") + c.firstTerms[i] + QStringLiteral(" ("))) << c.name;
        // The rest follow in pack order.
        const int quillvane = terms.indexOf(kBrandSlug + QStringLiteral("quillvane \u2192 Quillvane (do_not_translate)"));
        // Quillvane is the pack's first term and is not mentioned in these inputs, so its position
        // equals the number of terms moved ahead of it. With Claude and GitHub at 0 and 1 it
        // stands at 2.
        EXPECT_EQ(quillvane, c.firstTerms.size()) << c.name;
    }
}

TEST_F(LexiconGlossaryBlockTest, NonAsciiFormsMatchWithoutRegardToCase)
{
    LexiconSyncPack pack = makePack(QStringLiteral("pack_places"), 50, {lexicon::kPromptGlossaryCapability}, kAllActions);
    pack.payload.entries = {makeEntry(QStringLiteral("a"), QStringLiteral("Athens")),
                            makeEntry(QStringLiteral("z"), QStringLiteral("Zürich"), {QStringLiteral("ZÜRICH")}),
                            makeEntry(QStringLiteral("o"), QStringLiteral("Ωmega"))};
    storePacks({pack});
    disableBrands();
    // Zürich and Ωmega are mentioned and move ahead of Athens, the pack's first entry. ZÜRICH
    // stays visible left of the arrow because a form is dropped only if it equals the preferred
    // spelling exactly, case included.
    EXPECT_EQ(termLines(block(QStringLiteral("convert"), QStringLiteral("NACH ZÜRICH, dann ωMEGA"))),
              (QStringList{QStringLiteral("- [pack_places] ZÜRICH \u2192 Zürich"), QStringLiteral("- [pack_places] Ωmega"),
                           QStringLiteral("- [pack_places] Athens")}));
}

TEST_F(LexiconGlossaryBlockTest, LineFormatsOfTermsAndPhrases)
{
    LexiconSyncPack pack = makePack(QStringLiteral("pack_dev"), 50, {lexicon::kPromptGlossaryCapability}, kAllActions);
    pack.slug = QStringLiteral("dev");
    // The forms and aliases together are k8s, Kubernetes, k8s, kube and k8s. Without the preferred
    // spelling and the repeats, k8s / kube remains.
    LexiconSyncPack::Entry kube = makeEntry(QStringLiteral("e1"), QStringLiteral("Kubernetes"),
                                            {QStringLiteral("k8s"), QStringLiteral("Kubernetes"), QStringLiteral("k8s")});
    kube.aliases = QStringList{QStringLiteral("kube"), QStringLiteral("k8s")};
    kube.doNotTranslate = true;
    kube.notes = QStringLiteral("cluster software");
    LexiconSyncPack::Entry plain = makeEntry(QStringLiteral("e2"), QStringLiteral("Helm"), {QStringLiteral("Helm")});
    // Empty notes and a false flag add nothing to the line, so Helm ends up without parentheses.
    plain.notes = QString();
    plain.doNotTranslate = false;
    LexiconSyncPack::Entry noted = makeEntry(QStringLiteral("e3"), QStringLiteral("etcd"), {QStringLiteral("ETCD")});
    noted.notes = QStringLiteral("lower case");
    pack.payload.entries = {kube, plain, noted};
    // An absent useIn list means polish alone, as p1 shows by missing from convert and explain. An
    // empty list means no action at all, so p3 is never printed. The trigger behaves differently:
    // an empty one still prints its slash, as in [dev/], and an absent one prints [dev].
    const auto phrase = [](const QString &id, std::optional<QString> trigger, std::optional<QStringList> useIn) {
        return LexiconSyncPack::Phrase{id, std::move(trigger), QStringLiteral("Text ") + id, std::move(useIn)};
    };
    pack.payload.phrases = {
        phrase(QStringLiteral("p1"), QStringLiteral("thanks"), std::nullopt),
        phrase(QStringLiteral("p2"), QString(), QStringList{QStringLiteral("convert"), QStringLiteral("explain")}),
        phrase(QStringLiteral("p3"), std::nullopt, QStringList{}),
        phrase(QStringLiteral("p4"), std::nullopt, QStringList{QStringLiteral("polish"), QStringLiteral("convert")}),
    };
    storePacks({pack});
    disableBrands();

    const QString terms = QStringLiteral("### Terms\n"
                                         "- [dev] k8s / kube \u2192 Kubernetes (do_not_translate; note=cluster software)\n"
                                         "- [dev] Helm\n"
                                         "- [dev] ETCD \u2192 etcd (note=lower case)\n");
    EXPECT_EQ(block(QStringLiteral("polish"), std::nullopt),
              kHeader + u'\n' + terms + QStringLiteral("### Phrases\n- [dev/thanks] Text p1\n- [dev] Text p4\n"));
    EXPECT_EQ(block(QStringLiteral("convert"), std::nullopt),
              kHeader + u'\n' + terms + QStringLiteral("### Phrases\n- [dev/] Text p2\n- [dev] Text p4\n"));
    // The input moves etcd to the front of the terms. Phrases are chosen by action and are not
    // reordered by the input.
    EXPECT_EQ(block(QStringLiteral("explain"), QStringLiteral("etcd")),
              kHeader + u'\n' + QStringLiteral("### Terms\n- [dev] ETCD \u2192 etcd (note=lower case)\n"
                                               "- [dev] k8s / kube \u2192 Kubernetes (do_not_translate; note=cluster software)\n"
                                               "- [dev] Helm\n### Phrases\n- [dev/] Text p2\n"));
    // Phrases alone make a block; a pack not serving the action adds nothing.
    EXPECT_EQ(block(QStringLiteral("convert"), std::nullopt, 0, 1),
              kHeader + QStringLiteral("\n### Phrases\n- [dev/] Text p2\n"));
    EXPECT_EQ(block(QStringLiteral("summarise"), std::nullopt), QString());
}

TEST_F(LexiconGlossaryBlockTest, LimitsRunAcrossPacksInPriorityOrder)
{
    const QString glossary = lexicon::kPromptGlossaryCapability;
    LexiconSyncPack first = makePack(QStringLiteral("pack_first"), 60, {glossary}, kAllActions);
    // Thirty terms, more than the limit of 24, so this pack alone can use up the whole allowance.
    for (int i = 1; i <= 30; ++i)
        first.payload.entries.append(makeEntry(QStringLiteral("t%1").arg(i), QStringLiteral("Term%1").arg(i)));
    first.payload.phrases = {{QStringLiteral("f1"), std::nullopt, QStringLiteral("first phrase"), std::nullopt}};
    LexiconSyncPack second = makePack(QStringLiteral("pack_second"), 60, {glossary}, kAllActions);
    second.payload.entries = {makeEntry(QStringLiteral("s1"), QStringLiteral("Second"))};
    for (int i = 1; i <= 3; ++i)
        second.payload.phrases.append({QStringLiteral("s%1").arg(i), std::nullopt, QStringLiteral("second %1").arg(i), std::nullopt});
    LexiconSyncPack low = makePack(QStringLiteral("pack_low"), 20, {glossary}, kAllActions);
    low.payload.phrases = {{QStringLiteral("l1"), std::nullopt, QStringLiteral("low phrase"), std::nullopt}};
    // Stored with the lowest priority in front, so the expected order cannot come from storage
    // order alone. The two packs at 60 are tied and keep the order in which they are stored.
    storePacks({low, first, second});
    disableBrands();

    const QString text = block(QStringLiteral("polish"), QStringLiteral("term2 term25 second"), 24, 3);
    // Cut before the phrases, because termLines would count their lines as terms.
    const QStringList terms = termLines(text.section(QStringLiteral("### Phrases"), 0, 0));
    ASSERT_EQ(terms.size(), 24);
    // The first pack's matches lead, then its other terms in pack order.
    EXPECT_EQ(terms.mid(0, 3), (QStringList{QStringLiteral("- [pack_first] Term2"), QStringLiteral("- [pack_first] Term25"),
                                            QStringLiteral("- [pack_first] Term1")}));
    // Two mentioned terms, then Term1 and Term3 to Term23, make 2 + 1 + 21 = 24 lines.
    EXPECT_EQ(terms.last(), QStringLiteral("- [pack_first] Term23"));
    // The input mentions Second too, but a mention moves a term ahead only within its own pack,
    // and the first pack has already used the limit.
    EXPECT_FALSE(text.contains(QStringLiteral("] Second")));
    // The phrase limit of 3 is shared as well: one from the first pack and two from the second,
    // which leaves out "second 3" and the phrase of the low pack.
    EXPECT_TRUE(text.endsWith(QStringLiteral("### Phrases\n- [pack_first] first phrase\n- [pack_second] second 1\n"
                                             "- [pack_second] second 2\n")));
}

TEST_F(LexiconGlossaryBlockTest, NothingApplicableGivesTheEmptyText)
{
    disableBrands();
    EXPECT_EQ(block(QStringLiteral("convert"), QStringLiteral("github")), QString());
    // The shortcut pack has no glossary capability.
    suites.sharedSuite()->seed(LexiconPackStore::kDisabledIdsKey, QStringList{});
    // The brands pack is enabled again, but with no terms allowed and no phrases to give it leaves
    // nothing, and then the header is not printed either.
    EXPECT_EQ(block(QStringLiteral("convert"), std::nullopt, 0, 8), QString());
}

// The block as the scan of every form over the whole input made it: an entry
// is mentioned when a form, lower-cased, is not empty and occurs in the
// lower-cased input. Its packs' entries are put in that order and the block
// built without input, so only the matching differs from the indexed block.
QString scannedBlock(const QList<LexiconSyncPack> &packs, const std::function<bool(const QString &)> &isDisabled,
                     const QString &action, const QString &input, qsizetype maxEntries, qsizetype maxPhrases)
{
    // The input is lower-cased as a whole and each form on its own. In Unicode the lower case of a
    // capital sigma can depend on its neighbours, so lower-casing the input piece by piece could
    // give a different text.
    const QString loweredInput = text::lowercasedRoot(input);
    const auto mentions = [&](const QString &form) {
        const QString needle = text::lowercasedRoot(form);
        // A string contains the empty string, so without the first test an entry with an empty
        // form would count as mentioned in any input.
        return !needle.isEmpty() && loweredInput.contains(needle);
    };
    // A copy, because the caller builds the index from the same packs afterwards and needs their
    // entries in the original order.
    QList<LexiconSyncPack> ordered = packs;
    for (LexiconSyncPack &pack : ordered) {
        QList<LexiconSyncPack::Entry> mentioned;
        QList<LexiconSyncPack::Entry> others;
        for (const LexiconSyncPack::Entry &entry : pack.payload.entries) {
            QStringList forms = QStringList{entry.preferred} + entry.surface + entry.aliases.value_or(QStringList());
            const bool isMentioned = !input.isEmpty() && std::any_of(forms.cbegin(), forms.cend(), mentions);
            (isMentioned ? mentioned : others).append(entry);
        }
        // Both parts keep their pack order. The reordering has to come before the block is built,
        // since the entry limit cuts from the end.
        pack.payload.entries = mentioned + others;
    }
    return lexicon::glossaryBlock(kHeader, ordered, isDisabled, action, QString(), maxEntries, maxPhrases);
}

// Seeded random packs and inputs built from overlapping forms, their case
// variants, text whose lower case differs in length or by context (final
// sigma, dotted capital I, Kelvin sign, sharp s), CJK and surrogate pairs.
TEST(LexiconGlossaryMatchingTest, IndexedBlockEqualsTheScanOfEveryForm)
{
    // Many fragments contain or overlap one another, which is hard for an index: the fixed input
    // "aabcabcd" below holds aab, ab, abc, bc, b, cab and abcd at once. The empty fragment
    // produces entries with an empty form.
    const QStringList fragments{
        QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("bc"), QStringLiteral("b"), QStringLiteral("abcd"),
        QStringLiteral("cab"), QStringLiteral("aab"), QStringLiteral("GitHub"), QStringLiteral("Git"), QStringLiteral("hub"),
        QStringLiteral("Chat GPT"), QStringLiteral("ios"), QStringLiteral("微信"), QStringLiteral("微"), QStringLiteral("信息"),
        QStringLiteral("ΟΔΟΣ"), QStringLiteral("οδοσ"), QStringLiteral("οδος"), QStringLiteral("İstanbul"),
        QStringLiteral("istanbul"), QStringLiteral("Straße"), QStringLiteral("STRASSE"), QStringLiteral("K8s"),
        QStringLiteral("k8s"), QStringLiteral("😀"), QStringLiteral("😀a"), QStringLiteral("ǅ"), QStringLiteral("Ǆ"),
        QStringLiteral("ﬁle"), QStringLiteral(" "), QString(),
    };
    const QStringList fillers{QStringLiteral(" "), QStringLiteral("x"), QStringLiteral("Z"), QStringLiteral("，"),
                              QStringLiteral("中"), QStringLiteral("\n"), QStringLiteral("😀"), QStringLiteral("Σ")};
    const QStringList actions{QStringLiteral("convert"), QStringLiteral("polish"), QStringLiteral("explain")};
    // A fixed seed gives the same sequence of numbers on each run, so a failure can be repeated.
    // An added or removed draw shifts the cases that come after it.
    std::mt19937 random(20261214);
    // The list must not be empty, as its size is the divisor.
    const auto pick = [&](const QStringList &list) { return list[qsizetype(random() % list.size())]; };
    // The remainder runs from 0 to 99, so chance(30) holds for the values 0 to 29.
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    const auto variant = [&](QString text) {
        switch (random() % 4) {
        case 0: return text.toUpper();
        case 1: return text.toLower();
        case 2:
            // Changing single UTF-16 units keeps the length and leaves surrogate halves alone,
            // whereas toUpper on the whole string may lengthen it, as with the sharp s.
            for (QChar &c : text)
                c = chance(50) ? c.toUpper() : c.toLower();
            return text;
        default: return text;
        }
    };
    const auto randomPacks = [&] {
        QList<LexiconSyncPack> packs{test::builtInPack(lexicon::kPlatformBrandsPackId)};
        for (int p = 0; p < 3; ++p) {
            QStringList packActions;
            // A pack may end up with no action at all, in which case it must contribute nothing.
            for (const QString &action : actions) {
                if (chance(70))
                    packActions.append(action);
            }
            LexiconSyncPack pack = makePack(QStringLiteral("pack_%1").arg(p), qint64(random() % 3) * 10,
                                            {lexicon::kPromptGlossaryCapability}, packActions);
            // The count is drawn once, in the initialiser. Drawn in the condition, it would change
            // with each pass.
            for (int e = 0, count = int(random() % 8); e < count; ++e) {
                LexiconSyncPack::Entry entry = makeEntry(QStringLiteral("e%1").arg(e), variant(pick(fragments)));
                for (int f = 0, forms = int(random() % 3); f < forms; ++f)
                    entry.surface.append(variant(pick(fragments) + (chance(30) ? pick(fragments) : QString())));
                if (chance(30))
                    entry.aliases = QStringList{variant(pick(fragments))};
                pack.payload.entries.append(entry);
            }
            if (chance(50))
                pack.payload.phrases = {{QStringLiteral("p"), std::nullopt, QStringLiteral("phrase"), actions}};
            packs.append(pack);
        }
        return packs;
    };
    const auto randomInput = [&] {
        QString input;
        for (int i = 0, pieces = int(random() % 30); i < pieces; ++i)
            input += chance(60) ? variant(pick(fragments)) : pick(fillers);
        return input;
    };

    // A few inputs always, then random ones.
    QStringList inputs{QString(), QStringLiteral("ΟΔΟΣ ΚΑΙ"), QStringLiteral("İSTANBUL"), QStringLiteral("K8S"),
                       QStringLiteral("STRASSE straße"), QStringLiteral("aabcabcd"), QStringLiteral("Curious GITHUB")};
    for (int i = 0; i < 600; ++i)
        inputs.append(randomInput());
    int withMentions = 0;
    for (const QString &input : std::as_const(inputs)) {
        // New packs for each input, so an index is never reused between cases.
        const QList<LexiconSyncPack> packs = randomPacks();
        QSet<QString> disabled;
        for (const LexiconSyncPack &pack : packs) {
            if (chance(15))
                disabled.insert(pack.packId);
        }
        const auto isDisabled = [&](const QString &packId) { return disabled.contains(packId); };
        const QString action = pick(actions);
        // The brands pack has 42 entries and the three others at most 7 each, 63 together, so 100
        // never cuts. Otherwise the limit is 0 to 11 and usually cuts inside a pack, where a wrong
        // order changes which terms remain.
        const qsizetype maxEntries = chance(20) ? 100 : qsizetype(random() % 12);
        const qsizetype maxPhrases = qsizetype(random() % 4);

        const QString expected = scannedBlock(packs, isDisabled, action, input, maxEntries, maxPhrases);
        const QString indexed = lexicon::glossaryBlock(kHeader, LexiconGlossaryIndex(packs), isDisabled, action,
                                                       input, maxEntries, maxPhrases);
        ASSERT_EQ(indexed, expected) << "input: " << input.toStdString() << ", action: " << action.toStdString();
        // Adds 1 when the input changed the text compared with the same block built without input.
        withMentions += expected != scannedBlock(packs, isDisabled, action, QString(), maxEntries, maxPhrases);
    }
    // The inputs did reorder terms, so the comparison saw matches.
    EXPECT_GT(withMentions, 200);
}

} // namespace
} // namespace quill
