/*
 * Converts the whole convert configuration between UTF-8 JSON and ConvertConfigDocument. Decoding
 * starts in decode, which parses the bytes and passes the object to fromJson; that calls one small
 * decoder for each nested section, each with its own ObjectReader and the path of its section.
 * Encoding runs the other way, from encode through toJson to the encode helpers. The two halves
 * share no key table, so a new field has to be added to both. Required fields fail the decoding
 * when missing, while optional ones stay absent and are left out again on writing.
 */
#include "shared/resources/config/ConvertConfigDocument.h"


#include <QJsonArray>

namespace quill {

using json::encodeStringMap;
using Doc = ConvertConfigDocument;
using Actions = ConvertConfigDocument::ActionsConfig;

namespace {

// Keeps the order and any duplicates of the list, so enabled languages come back in the order they
// were read.
QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// ---- decoding ----

json::Decoded<Doc::Markers> decodeMarkers(const QJsonObject &o, const QString &path)
{
    // The pattern of the decoders below: the reader gets the path of this section, the fields are
    // read one after the other, and finish alone decides between the record and an error. All six
    // markers are required, so an opening marker cannot arrive without its closing one.
    json::ObjectReader r(o, path);
    Doc::Markers m;
    m.contextOpen = r.string(QStringLiteral("context_open"));
    m.contextClose = r.string(QStringLiteral("context_close"));
    m.fuzzyOpen = r.string(QStringLiteral("fuzzy_open"));
    m.fuzzyClose = r.string(QStringLiteral("fuzzy_close"));
    m.targetOpen = r.string(QStringLiteral("target_open"));
    m.targetClose = r.string(QStringLiteral("target_close"));
    return r.finish(std::move(m));
}

json::Decoded<Doc::Defaults> decodeDefaults(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::Defaults d;
    // The language ids and the output style are kept as plain text. Neither an unknown id nor a
    // primary language missing from enabled_languages is refused at this point.
    d.primaryLanguage = r.string(QStringLiteral("primary_language"));
    d.enabledLanguages = r.stringList(QStringLiteral("enabled_languages"));
    d.japaneseOutputStyle = r.string(QStringLiteral("japanese_output_style"));
    return r.finish(std::move(d));
}

json::Decoded<Doc::Language::Example> decodeExample(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::Language::Example e;
    e.input = r.string(QStringLiteral("input"));
    e.output = r.string(QStringLiteral("output"));
    return r.finish(std::move(e));
}

// The first five fields are required and the remaining four optional. A language may thus come
// without a prompt set, display names or an example, and code that uses these must handle their
// absence.
json::Decoded<Doc::Language> decodeLanguage(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::Language l;
    l.id = r.string(QStringLiteral("id"));
    l.group = r.string(QStringLiteral("group"));
    l.tier = r.string(QStringLiteral("tier"));
    l.promptName = r.string(QStringLiteral("prompt_name"));
    l.defaultOn = r.boolean(QStringLiteral("default_on"));
    l.promptSet = r.optString(QStringLiteral("prompt_set"));
    // An absent map and an empty one are different values here, and insertMap keeps them apart on
    // writing.
    l.promptSetByVariant = r.optStringMap(QStringLiteral("prompt_set_by_variant"));
    l.displayName = r.optStringMap(QStringLiteral("display_name"));
    // The example as a whole may be missing, but one that is present needs both its input and its
    // output, as decodeExample requires them.
    l.example = r.optRecord<Doc::Language::Example>(QStringLiteral("example"), decodeExample);
    return r.finish(std::move(l));
}

json::Decoded<Doc::PromptSet> decodePromptSet(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::PromptSet p;
    p.id = r.string(QStringLiteral("id"));
    p.language = r.string(QStringLiteral("language"));
    p.rules = r.string(QStringLiteral("rules"));
    p.examples = r.string(QStringLiteral("examples"));
    return r.finish(std::move(p));
}

// Here the object's keys are data and not fixed names, so the decoder walks over the keys it
// finds. An empty object gives an empty map and no error.
json::Decoded<QMap<QString, Doc::PromptSet>> decodePromptSets(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    QMap<QString, Doc::PromptSet> sets;
    // The r.ok() test ends the walk at the first set that does not read; finish then reports the
    // failure, and sets already inserted are not returned. The map key is the JSON key, while the
    // set's own "id" is read separately and not compared with it.
    for (auto it = o.begin(); it != o.end() && r.ok(); ++it)
        sets.insert(it.key(), r.record<Doc::PromptSet>(it.key(), decodePromptSet));
    return r.finish(std::move(sets));
}

// Has the shape of a prompt set without the language, and stands outside the prompt_sets map as a
// section of its own.
json::Decoded<Doc::EnglishBase> decodeEnglishBase(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::EnglishBase b;
    b.id = r.string(QStringLiteral("id"));
    b.rules = r.string(QStringLiteral("rules"));
    b.examples = r.string(QStringLiteral("examples"));
    return r.finish(std::move(b));
}

json::Decoded<Doc::CompactProfile::When> decodeWhen(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::CompactProfile::When w;
    w.primary = r.string(QStringLiteral("primary"));
    // The list keeps its order as read; any comparison of it with the user's languages happens
    // elsewhere.
    w.enabledExactly = r.stringList(QStringLiteral("enabled_exactly"));
    return r.finish(std::move(w));
}

json::Decoded<Doc::CompactProfile> decodeCompactProfile(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::CompactProfile p;
    // The nested decoder is handed over as a function, which is why every decoder here takes an
    // object and a path and returns a Decoded value.
    p.when = r.record<Doc::CompactProfile::When>(QStringLiteral("when"), decodeWhen);
    p.systemWithoutContext = r.string(QStringLiteral("system_without_context"));
    p.systemWithContext = r.string(QStringLiteral("system_with_context"));
    return r.finish(std::move(p));
}

json::Decoded<Doc::CompactProfiles> decodeCompactProfiles(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::CompactProfiles p;
    // This is the one profile the document knows, and it is required. A further profile needs a
    // field, a read here and an entry in toJson.
    p.chineseEnglish = r.record<Doc::CompactProfile>(QStringLiteral("chinese_english"), decodeCompactProfile);
    return r.finish(std::move(p));
}

json::Decoded<Doc::ExplainSystem> decodeExplainSystem(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Doc::ExplainSystem e;
    e.zh = r.string(QStringLiteral("zh"));
    e.en = r.string(QStringLiteral("en"));
    return r.finish(std::move(e));
}

// Each switch has three states: true, false and absent. No default is filled in here, so the code
// that asks a switch decides what absence means. For example {"polish": false} gives polish false
// and leaves the other two absent.
json::Decoded<Actions::KillSwitches> decodeKillSwitches(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::KillSwitches k;
    k.polish = r.optBoolean(QStringLiteral("polish"));
    k.explain = r.optBoolean(QStringLiteral("explain"));
    k.lexiconInjection = r.optBoolean(QStringLiteral("lexicon_injection"));
    return r.finish(std::move(k));
}

json::Decoded<Actions::LexiconPolicy> decodeLexiconPolicy(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::LexiconPolicy l;
    l.enabled = r.optBoolean(QStringLiteral("enabled"));
    // The limits are taken as they stand: neither a range nor a default is applied, so a 0 stays 0
    // and stays distinct from an absent limit.
    l.maxInjectedEntries = r.optInteger(QStringLiteral("max_injected_entries"));
    l.maxInjectedPhrases = r.optInteger(QStringLiteral("max_injected_phrases"));
    l.injectionHeader = r.optString(QStringLiteral("injection_header"));
    return r.finish(std::move(l));
}

// Serves the modes of both polish and explain, so a field added here becomes readable for both.
// Only the id is required.
json::Decoded<Actions::Mode> decodeMode(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::Mode m;
    m.id = r.string(QStringLiteral("id"));
    // The field cannot carry the name of its key, since "default" is a C++ keyword. Nothing here
    // checks that just one mode in a list is marked.
    m.isDefault = r.optBoolean(QStringLiteral("default"));
    m.title = r.optStringMap(QStringLiteral("title"));
    m.tone = r.optString(QStringLiteral("tone"));
    m.lengthPolicy = r.optString(QStringLiteral("length_policy"));
    m.domain = r.optString(QStringLiteral("domain"));
    m.style = r.optString(QStringLiteral("style"));
    m.maxLines = r.optInteger(QStringLiteral("max_lines"));
    m.maxChars = r.optInteger(QStringLiteral("max_chars"));
    m.answerQuestions = r.optBoolean(QStringLiteral("answer_questions"));
    m.systemDelta = r.optString(QStringLiteral("system_delta"));
    return r.finish(std::move(m));
}

json::Decoded<Actions::PolishAction> decodePolish(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::PolishAction p;
    p.enabled = r.optBoolean(QStringLiteral("enabled"));
    p.systemTemplate = r.optString(QStringLiteral("system_template"));
    p.repairTemplate = r.optString(QStringLiteral("repair_template"));
    // An absent list and an empty one stay different: the first leaves modes without a value, the
    // second gives a list of length 0.
    p.modes = r.optRecordList<Actions::Mode>(QStringLiteral("modes"), decodeMode);
    p.maxRepairAttempts = r.optInteger(QStringLiteral("max_repair_attempts"));
    p.validatorPolicy = r.optStringMap(QStringLiteral("validator_policy"));
    return r.finish(std::move(p));
}

json::Decoded<Actions::OutputLanguagePolicy> decodeOutputLanguagePolicy(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::OutputLanguagePolicy p;
    p.source = r.optString(QStringLiteral("source"));
    // All three parts of the policy are optional, so a policy object can be present and yet hold
    // nothing.
    p.map = r.optStringMap(QStringLiteral("map"));
    p.fallback = r.optString(QStringLiteral("fallback"));
    return r.finish(std::move(p));
}

// Unlike explain_system at the top level, where both texts are required, either text may be
// missing here.
json::Decoded<Actions::LegacyExplain> decodeLegacyExplain(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::LegacyExplain l;
    l.zh = r.optString(QStringLiteral("zh"));
    l.en = r.optString(QStringLiteral("en"));
    return r.finish(std::move(l));
}

json::Decoded<Actions::ExplainAction> decodeExplain(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions::ExplainAction e;
    e.enabled = r.optBoolean(QStringLiteral("enabled"));
    e.systemTemplate = r.optString(QStringLiteral("system_template"));
    e.outputLanguagePolicy =
        r.optRecord<Actions::OutputLanguagePolicy>(QStringLiteral("output_language_policy"), decodeOutputLanguagePolicy);
    e.modes = r.optRecordList<Actions::Mode>(QStringLiteral("modes"), decodeMode);
    e.legacySystem = r.optRecord<Actions::LegacyExplain>(QStringLiteral("legacy_system"), decodeLegacyExplain);
    return r.finish(std::move(e));
}

// Each section is optional, but within a section that is present the required fields still count:
// a polish mode without an id fails although "polish" itself could have been left out.
json::Decoded<Actions> decodeActions(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    Actions a;
    // This is the version of the actions section, separate from the required schema_version of the
    // document.
    a.schemaVersion = r.optInteger(QStringLiteral("schema_version"));
    a.killSwitches = r.optRecord<Actions::KillSwitches>(QStringLiteral("kill_switches"), decodeKillSwitches);
    a.lexicon = r.optRecord<Actions::LexiconPolicy>(QStringLiteral("lexicon"), decodeLexiconPolicy);
    a.polish = r.optRecord<Actions::PolishAction>(QStringLiteral("polish"), decodePolish);
    a.explain = r.optRecord<Actions::ExplainAction>(QStringLiteral("explain"), decodeExplain);
    return r.finish(std::move(a));
}

// ---- encoding (absent members left out) ----

void insertMap(QJsonObject &o, const QString &key, const std::optional<QMap<QString, QString>> &map)
{
    // A map that is present is written even when it is empty; only an absent one leaves no key.
    if (map)
        o.insert(key, encodeStringMap(*map));
}

// The keys repeat those of decodeMarkers and must change together with them.
QJsonObject encodeMarkers(const Doc::Markers &m)
{
    return {{QStringLiteral("context_open"), m.contextOpen}, {QStringLiteral("context_close"), m.contextClose},
            {QStringLiteral("fuzzy_open"), m.fuzzyOpen},     {QStringLiteral("fuzzy_close"), m.fuzzyClose},
            {QStringLiteral("target_open"), m.targetOpen},   {QStringLiteral("target_close"), m.targetClose}};
}

QJsonObject encodeDefaults(const Doc::Defaults &d)
{
    return {{QStringLiteral("primary_language"), d.primaryLanguage},
            {QStringLiteral("enabled_languages"), toArray(d.enabledLanguages)},
            {QStringLiteral("japanese_output_style"), d.japaneseOutputStyle}};
}

QJsonObject encodeLanguage(const Doc::Language &l)
{
    QJsonObject o{{QStringLiteral("id"), l.id},
                  {QStringLiteral("group"), l.group},
                  {QStringLiteral("tier"), l.tier},
                  {QStringLiteral("prompt_name"), l.promptName},
                  {QStringLiteral("default_on"), l.defaultOn}};
    // The optional members follow after the required ones because an initialiser list cannot leave
    // out an entry. Writing null in their place would not be the same as leaving the key out.
    json::insertOptional(o, QStringLiteral("prompt_set"), l.promptSet);
    insertMap(o, QStringLiteral("prompt_set_by_variant"), l.promptSetByVariant);
    insertMap(o, QStringLiteral("display_name"), l.displayName);
    // The test guards the dereferences below, as reading through an empty optional is undefined.
    if (l.example)
        o.insert(QStringLiteral("example"),
                 QJsonObject{{QStringLiteral("input"), l.example->input}, {QStringLiteral("output"), l.example->output}});
    return o;
}

QJsonObject encodePromptSet(const Doc::PromptSet &p)
{
    return {{QStringLiteral("id"), p.id},
            {QStringLiteral("language"), p.language},
            {QStringLiteral("rules"), p.rules},
            {QStringLiteral("examples"), p.examples}};
}

QJsonObject encodeCompactProfile(const Doc::CompactProfile &p)
{
    // Built first as an object of its own, because the condition is nested one level deeper than
    // the two prompts.
    const QJsonObject when{{QStringLiteral("primary"), p.when.primary},
                           {QStringLiteral("enabled_exactly"), toArray(p.when.enabledExactly)}};
    return {{QStringLiteral("when"), when},
            {QStringLiteral("system_without_context"), p.systemWithoutContext},
            {QStringLiteral("system_with_context"), p.systemWithContext}};
}

// The counterpart of decodeMode: a mode with nothing but an id comes out as an object with that
// single key.
QJsonObject encodeMode(const Actions::Mode &m)
{
    QJsonObject o{{QStringLiteral("id"), m.id}};
    json::insertOptional(o, QStringLiteral("default"), m.isDefault);
    insertMap(o, QStringLiteral("title"), m.title);
    json::insertOptional(o, QStringLiteral("tone"), m.tone);
    json::insertOptional(o, QStringLiteral("length_policy"), m.lengthPolicy);
    json::insertOptional(o, QStringLiteral("domain"), m.domain);
    json::insertOptional(o, QStringLiteral("style"), m.style);
    json::insertOptional(o, QStringLiteral("max_lines"), m.maxLines);
    json::insertOptional(o, QStringLiteral("max_chars"), m.maxChars);
    json::insertOptional(o, QStringLiteral("answer_questions"), m.answerQuestions);
    json::insertOptional(o, QStringLiteral("system_delta"), m.systemDelta);
    return o;
}

void insertModes(QJsonObject &o, const std::optional<QList<Actions::Mode>> &modes)
{
    // Without a list no "modes" key is written, while an empty list falls through and gives an
    // empty array, so reading it back restores the same state.
    if (!modes)
        return;
    QJsonArray array;
    for (const Actions::Mode &m : *modes)
        array.append(encodeMode(m));
    o.insert(QStringLiteral("modes"), array);
}

// Rebuilds the nested sections level by level. A section is written when its optional holds a
// value, even if every member in it is absent: kill switches with no switch set become an empty
// object and read back as present. Dropping such empty objects would make the result compare
// unequal to the source.
QJsonObject encodeActions(const Actions &a)
{
    QJsonObject o;
    json::insertOptional(o, QStringLiteral("schema_version"), a.schemaVersion);
    // The name refers to the optional itself, so the condition tests presence and the arrow then
    // reaches the record.
    if (const auto &k = a.killSwitches) {
        QJsonObject ko;
        json::insertOptional(ko, QStringLiteral("polish"), k->polish);
        json::insertOptional(ko, QStringLiteral("explain"), k->explain);
        json::insertOptional(ko, QStringLiteral("lexicon_injection"), k->lexiconInjection);
        o.insert(QStringLiteral("kill_switches"), ko);
    }
    if (const auto &l = a.lexicon) {
        QJsonObject lo;
        json::insertOptional(lo, QStringLiteral("enabled"), l->enabled);
        json::insertOptional(lo, QStringLiteral("max_injected_entries"), l->maxInjectedEntries);
        json::insertOptional(lo, QStringLiteral("max_injected_phrases"), l->maxInjectedPhrases);
        json::insertOptional(lo, QStringLiteral("injection_header"), l->injectionHeader);
        o.insert(QStringLiteral("lexicon"), lo);
    }
    if (const auto &p = a.polish) {
        QJsonObject po;
        json::insertOptional(po, QStringLiteral("enabled"), p->enabled);
        json::insertOptional(po, QStringLiteral("system_template"), p->systemTemplate);
        json::insertOptional(po, QStringLiteral("repair_template"), p->repairTemplate);
        // Both polish and explain go through insertModes, which keeps the two lists in the same
        // form.
        insertModes(po, p->modes);
        json::insertOptional(po, QStringLiteral("max_repair_attempts"), p->maxRepairAttempts);
        insertMap(po, QStringLiteral("validator_policy"), p->validatorPolicy);
        o.insert(QStringLiteral("polish"), po);
    }
    if (const auto &e = a.explain) {
        QJsonObject eo;
        json::insertOptional(eo, QStringLiteral("enabled"), e->enabled);
        json::insertOptional(eo, QStringLiteral("system_template"), e->systemTemplate);
        // Two levels are tested here: the policy is looked at only inside an explain section that
        // is present, and its object is added to that section and not to the outer one.
        if (const auto &policy = e->outputLanguagePolicy) {
            QJsonObject lo;
            json::insertOptional(lo, QStringLiteral("source"), policy->source);
            insertMap(lo, QStringLiteral("map"), policy->map);
            json::insertOptional(lo, QStringLiteral("fallback"), policy->fallback);
            eo.insert(QStringLiteral("output_language_policy"), lo);
        }
        insertModes(eo, e->modes);
        // Independent of the output language policy; either, both or neither may be present.
        if (const auto &legacy = e->legacySystem) {
            QJsonObject lo;
            json::insertOptional(lo, QStringLiteral("zh"), legacy->zh);
            json::insertOptional(lo, QStringLiteral("en"), legacy->en);
            eo.insert(QStringLiteral("legacy_system"), lo);
        }
        o.insert(QStringLiteral("explain"), eo);
    }
    return o;
}

} // namespace

// Can fail in two steps: the bytes are no JSON object, or the object does not fit the document.
// Both come back as the error of the same Decoded type, so callers need not tell them apart.
json::Decoded<ConvertConfigDocument> ConvertConfigDocument::decode(const QByteArray &utf8)
{
    const json::Decoded<QJsonObject> object = json::parseObject(utf8);
    if (!object)
        return std::unexpected(object.error());
    // Passes no path, as this object is the root of the document.
    return fromJson(*object);
}

// Reads the top level. Only managed_inference and actions may be missing; each other key read here
// is required, and one failure refuses the whole document.
json::Decoded<ConvertConfigDocument> ConvertConfigDocument::fromJson(const QJsonObject &o, const QString &path)
{
    json::ObjectReader r(o, path);
    ConvertConfigDocument d;
    d.schemaVersion = r.integer(QStringLiteral("schema_version"));
    d.configVersion = r.integer(QStringLiteral("config_version"));
    d.configId = r.string(QStringLiteral("config_id"));
    d.ttlSeconds = r.integer(QStringLiteral("ttl_seconds"));
    d.markers = r.record<Markers>(QStringLiteral("markers"), decodeMarkers);
    d.defaults = r.record<Defaults>(QStringLiteral("defaults"), decodeDefaults);
    // Uses the record's own fromJson as the nested decoder, as it has the same parameters as the
    // local ones.
    d.managedInference =
        r.optRecord<ManagedInferenceConfig>(QStringLiteral("managed_inference"), ManagedInferenceConfig::fromJson);
    d.languages = r.recordList<Language>(QStringLiteral("languages"), decodeLanguage);
    d.promptSets = r.record<QMap<QString, PromptSet>>(QStringLiteral("prompt_sets"), decodePromptSets);
    d.englishBase = r.record<EnglishBase>(QStringLiteral("english_base"), decodeEnglishBase);
    d.sharedInvariants = r.string(QStringLiteral("shared_invariants"));
    d.convertTemplate = r.string(QStringLiteral("convert_template"));
    d.contextContract = r.string(QStringLiteral("context_contract"));
    // "protected_placeholder_contract" is deliberately not read: only a
    // document built in code carries the contract.
    d.compactProfiles = r.record<CompactProfiles>(QStringLiteral("compact_profiles"), decodeCompactProfiles);
    d.polishSystem = r.string(QStringLiteral("polish_system"));
    d.explainSystem = r.record<ExplainSystem>(QStringLiteral("explain_system"), decodeExplainSystem);
    d.polishRepairPrefix = r.string(QStringLiteral("polish_repair_prefix"));
    d.actions = r.optRecord<ActionsConfig>(QStringLiteral("actions"), decodeActions);
    return r.finish(std::move(d));
}

// Writes just what the fields hold, so a key that fromJson does not read is gone after a round
// trip. The protected placeholder contract is not written either, so a document built in code
// loses it when encoded.
QJsonObject ConvertConfigDocument::toJson() const
{
    QJsonArray languageArray;
    for (const Language &l : languages)
        languageArray.append(encodeLanguage(l));
    QJsonObject promptSetObject;
    // The key comes from the map and not from the set's id, matching how decodePromptSets fills
    // it; the two may differ and both survive.
    for (auto it = promptSets.begin(); it != promptSets.end(); ++it)
        promptSetObject.insert(it.key(), encodePromptSet(it.value()));

    QJsonObject o{
        {QStringLiteral("schema_version"), schemaVersion},
        {QStringLiteral("config_version"), configVersion},
        {QStringLiteral("config_id"), configId},
        {QStringLiteral("ttl_seconds"), ttlSeconds},
        {QStringLiteral("markers"), encodeMarkers(markers)},
        {QStringLiteral("defaults"), encodeDefaults(defaults)},
        {QStringLiteral("languages"), languageArray},
        {QStringLiteral("prompt_sets"), promptSetObject},
        {QStringLiteral("english_base"),
         QJsonObject{{QStringLiteral("id"), englishBase.id},
                     {QStringLiteral("rules"), englishBase.rules},
                     {QStringLiteral("examples"), englishBase.examples}}},
        {QStringLiteral("shared_invariants"), sharedInvariants},
        {QStringLiteral("convert_template"), convertTemplate},
        {QStringLiteral("context_contract"), contextContract},
        {QStringLiteral("compact_profiles"),
         QJsonObject{{QStringLiteral("chinese_english"), encodeCompactProfile(compactProfiles.chineseEnglish)}}},
        {QStringLiteral("polish_system"), polishSystem},
        {QStringLiteral("explain_system"),
         QJsonObject{{QStringLiteral("zh"), explainSystem.zh}, {QStringLiteral("en"), explainSystem.en}}},
        {QStringLiteral("polish_repair_prefix"), polishRepairPrefix},
    };
    // The two optional sections are added last, but the order has no effect on the result because
    // QJsonObject sorts its members by key.
    if (managedInference)
        o.insert(QStringLiteral("managed_inference"), managedInference->toJson());
    if (actions)
        o.insert(QStringLiteral("actions"), encodeActions(*actions));
    return o;
}

QByteArray ConvertConfigDocument::encode() const
{
    return json::encode(toJson());
}

} // namespace quill
