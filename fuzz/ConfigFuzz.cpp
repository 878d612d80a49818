// The configuration document on any bytes: it decodes strictly or not at
// all; a document that decodes is stored as the application re-encodes it,
// so encoding and decoding again must give the same document; and its
// templates, markers and catalogue must serve a prompt and a route whatever
// the service sent.
#include "fuzz/support/FuzzInput.h"
#include "shared/resources/config/ConvertConfigDocument.h"
#include "shared/resources/config/ManagedInferenceConfig.h"

#include <cstdint>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const json::Decoded<ConvertConfigDocument> document =
        ConvertConfigDocument::decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document)
        return 0;
    if (ConvertConfigDocument::decode(document->encode()) != document)
        fuzz::fail(QStringLiteral("config"), QStringLiteral("decode, encode, decode gives the same document"));

    QStringList ids;
    for (const auto &language : document->languages)
        ids.append(language.id);
    const QStringList enabled = ConvertConfigDocument::normalizedLanguageIds(ids);
    const QString primary = enabled.value(1, QStringLiteral("english"));
    for (const QString &variant : {QStringLiteral("natural"), QStringLiteral("kana")}) {
        (void)document->promptSetId(primary, variant);
        (void)document->renderConvertTemplate(enabled, primary, variant, true);
        (void)document->renderConvertTemplate(enabled, primary, variant, false);
    }
    (void)document->userMessage(QStringLiteral("nihao {{text}}"), QStringLiteral("{{context}} before"));
    if (document->managedInference) {
        const ManagedInferenceConfig &catalogue = *document->managedInference;
        (void)catalogue.routeForGatewayAlias(catalogue.defaultRoute().gatewayAlias);
        (void)catalogue.modelOptions(catalogue.defaultNodeId);
    }
    return 0;
}
