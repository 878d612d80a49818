// The whole answer path of the text actions on both roads: the input is the
// service's answer to every request (a first line of three digits sets its
// status, else 200), read as a Responses body on the managed road and as a
// Chat Completions body on the own-key road, and convert, polish and explain
// run to their end over it. Besides "no crash": every action ends, within the
// requests its flow allows; what it hands back holds no character a field
// must not get (controls, noncharacters, bidirectional controls, half of a
// surrogate pair) and no reasoning tag; what convert and polish hand back
// for writing holds the protected URL and no protection token, whole or
// damaged.
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/OpenAIResponsesClient.h"
#include "shared/settings/KeychainItemStore.h"
#include "tests/support/analytics/RecordingAnalyticsClient.h"
#include "tests/support/clock/ManualClock.h"
#include "tests/support/http/FakeHttpTransport.h"
#include "tests/support/http/RunTask.h"
#include "tests/support/keychain/FakeKeychainStore.h"
#include "tests/support/prefs/FakePreferenceSuites.h"
#include "fuzz/support/FuzzInput.h"

#include <algorithm>
#include <cstdint>

using namespace quill;

namespace {

void check(bool holds, const char *property)
{
    if (!holds)
        fuzz::fail(QStringLiteral("ai-answer"), QString::fromLatin1(property));
}

class SilentSink final : public LogSink {
public:
    void write(const LogRecord &) override {}
};

// A text with a value to protect and restore, and a context for convert.
const QString kUrl = QStringLiteral("https://a.example/x");
const QString kText = "wo men kan " + kUrl + " ba";
const QString kContext = QStringLiteral("shang yi ju");

// The program's services around one AI client, fresh for each input but for
// the process's caches of the configuration document and the packs.
struct Services {
    explicit Services(HttpResponse answer)
    {
        const ManagedInferenceCredential credential{QStringLiteral("https://gateway.example"), QStringLiteral("gw-key"),
                                                    QStringLiteral("m"),                        clock.now().addDays(1),
                                                    clock.now().addDays(1),                     QStringLiteral("c")};
        (void)saveKeychainCodable(keychain, KeychainItems::managedInference, credential);
        transport.setHandler([answer](const HttpRequest &) { return HttpResult{answer, {}}; });
    }

    OpenAIResponsesClient client(AIRoad road)
    {
        AISettings settings;
        if (road == AIRoad::managed) {
            settings.serviceMode = ServiceMode::quillCard;
        } else {
            settings.serviceMode = ServiceMode::customKey;
            settings.byokProviderID = rawValue(BYOKProvider::openAICompatible);
            settings.baseURL = QStringLiteral("https://ai.example/v1");
            settings.model = QStringLiteral("m");
            settings.apiKey = QStringLiteral("sk-own");
        }
        return OpenAIResponsesClient(settings, AIClientServices{context, network, refreshGate,
                                                                ChatCompatibilityProfileStore::forSharedSuite(suites),
                                                                packCache()});
    }

    static ConvertConfigCache &configCache()
    {
        static ConvertConfigCache cache{ConvertConfigStore::defaultCopyText()};
        return cache;
    }
    static LexiconPackCache &packCache()
    {
        static LexiconPackCache cache;
        return cache;
    }

    test::FakePreferenceSuites suites;
    test::FakeKeychainStore keychain;
    test::ManualClock clock;
    test::FakeHttpTransport transport;
    test::RecordingAnalyticsClient analyticsClient;
    SettingsContext context{suites, keychain, clock, configCache(), ServiceOrigins{}, [] { return QStringList{"en-US"}; }};
    ProductAnalytics analytics{context, analyticsClient, [] { return BundleInfo(QJsonObject{}); }};
    NetworkTelemetryReporter reporter{[](QList<NetworkTelemetrySample>) -> QCoro::Task<std::expected<void, TelemetryFlushFailure>> {
                                          co_return std::expected<void, TelemetryFlushFailure>{};
                                      },
                                      clock, clock};
    RefreshGate refreshGate{clock, keychain, []() -> QCoro::Task<bool> { co_return false; }};
    AINetwork network{transport, clock, analytics, reporter};
};

HttpResponse answerOf(const QByteArray &input)
{
    HttpResponse response;
    response.status = 200;
    response.body = input;
    const bool statusLine = input.size() >= 4 && input[3] == '\n'
                            && std::all_of(input.begin(), input.begin() + 3, [](char c) { return c >= '0' && c <= '9'; });
    if (statusLine) {
        response.status = input.left(3).toInt();
        response.body = input.mid(4);
    }
    return response;
}

// What no field may be given: half of a surrogate pair, a control
// character but tab, LF and CR, a noncharacter, or a bidirectional
// embedding, override or isolate control. Told from Qt's own character
// properties, not from the client's list.
bool holdsUnfitCharacter(const QString &text)
{
    if (!QStringView(text).isValidUtf16())
        return true;
    const QList<uint> codePoints = text.toUcs4();
    return std::ranges::any_of(codePoints, [](char32_t c) {
        switch (QChar::direction(c)) {
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return true;
        default: break;
        }
        const bool control = QChar::category(c) == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r';
        return control || QChar::isNonCharacter(c);
    });
}

// Checks what one action handed back; `written` for the text that goes into a field.
void checkOutcome(const TextActionOutcome &outcome, bool written)
{
    if (!outcome)
        return;
    const QString &text = outcome->text;
    check(!holdsUnfitCharacter(text), "no character a field must not get comes back");
    const RegexResult<bool> tag = ConversionOutputValidator::reasoningTagPattern().contains(text);
    check(!tag || !*tag, "no reasoning tag comes back");
    if (written) {
        const bool tokenLeft = text.contains(u"QUILLVANE_PROTECTED", Qt::CaseInsensitive)
                               || text.contains(u"[[QUILLVANE", Qt::CaseInsensitive);
        check(!tokenLeft, "no protection token is written, whole or damaged");
        check(text.contains(kUrl), "the protected URL comes back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    test::ensureCoreApplication();
    static const bool silenced = [] {
        setLogSink(std::make_shared<SilentSink>());
        return true;
    }();
    (void)silenced;

    const HttpResponse answer = answerOf(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const AIRoad road : {AIRoad::managed, AIRoad::ownKey}) {
        Services services(answer);
        const OpenAIResponsesClient client = services.client(road);
        // A completion makes two requests at most; convert sends the text and,
        // to repair it, each of its two pieces.
        checkOutcome(test::runTask(client.convert(kText, kContext)), true);
        check(services.transport.requests().size() <= 2 * 3, "convert stays within its requests");
        services.transport.clear();
        checkOutcome(test::runTask(client.polish(kText)), true);
        check(services.transport.requests().size() <= 2 * 2, "polish stays within its requests");
        services.transport.clear();
        checkOutcome(test::runTask(client.explain(kText, false)), false);
        check(services.transport.requests().size() <= 2, "explain stays within its requests");
    }
    return 0;
}
