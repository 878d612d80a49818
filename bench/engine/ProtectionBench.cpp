// The local pipeline that runs on the main thread around every conversion
// request: protect the text, check the answer against it, restore the
// answer. The answer here is the request text itself, as a model that only
// copies the tokens would give it.
#include "shared/engine/ConversionOutputValidator.h"
#include "shared/engine/ProtectedConversionText.h"

#include <benchmark/benchmark.h>

namespace quill {
namespace {

// Per 4 KB: 20 URLs, 5 code spans and 2 secrets in mixed pinyin and Chinese.
QString sampleText(qsizetype size)
{
    QString text;
    for (int block = 0; text.size() < size; ++block) {
        text += QStringLiteral("wo jintian xiang qu beijing kan pengyou, 我们一起去吃饭吧。 ni juede zenmeyang? "
                               "zhe ge wenti hen you yisi, women keyi mingtian zai tan. ");
        text += QStringLiteral("xiangqing jian https://docs.example.com/guide/%1/index.html. ").arg(block);
        if (block % 4 == 0)
            text += QStringLiteral("yong `make build-%1` bianyi. ").arg(block);
        if (block % 20 == 5)
            text += QStringLiteral("api_key: sk-proj-4fJ9aQ2mZx7LrT8vN3kW1yB6\n");
        if (block % 20 == 15)
            text += QStringLiteral("mishi AIzaSyD-9tSrke72PouQMnMX-a7eZSW0jkFMBWY qing baomi. ");
        text += u'\n';
    }
    return text;
}

const ConvertConfigDocument::Markers kMarkers{
    "<quillvane_context>", "</quillvane_context>", "<quillvane_fuzzy_candidates>",
    "</quillvane_fuzzy_candidates>", "<quillvane_target>", "</quillvane_target>"};

void BM_ProtectValidateRestore(benchmark::State &state)
{
    const QString text = sampleText(state.range(0));
    const QList<InputLanguage> languages{InputLanguage::english, InputLanguage::chinese};
    for (auto _ : state) {
        const auto protectedText = ProtectedConversionText::make(text);
        const QString &answer = protectedText->requestText;
        const auto failures = ConversionOutputValidator::validate(protectedText->requestText, answer, languages, kMarkers);
        const auto restored = protectedText->restore(answer);
        if (!failures.isEmpty() || restored != text)
            state.SkipWithError("the pipeline did not give the text back");
        benchmark::DoNotOptimize(restored);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.counters["units"] = double(text.size());
}
BENCHMARK(BM_ProtectValidateRestore)->RangeMultiplier(2)->Range(1024, 65536)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quill

BENCHMARK_MAIN();
