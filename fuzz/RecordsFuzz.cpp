// The control plane's answers on any bytes: each record and wire body decodes
// strictly or not at all, and a record that decodes survives being written
// and read back (the keychain keeps several of them that way).
#include "fuzz/support/RoundTrip.h"
#include "shared/account/client/ControlPlaneBodies.h"
#include "shared/records/ManagedInferenceCredential.h"
#include "shared/records/QuillvaneClientPolicy.h"
#include "shared/records/QuillvaneDeviceCodeGrant.h"
#include "shared/records/QuillvaneNativeSession.h"
#include "shared/records/QuillvaneWalletSummary.h"

#include <cstdint>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const json::Decoded<QJsonObject> object =
        json::parseObject(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!object)
        return 0;
    const QString target = QStringLiteral("records");
    fuzz::checkRoundTrip<QuillvaneNativeSession>(*object, target, "session");
    fuzz::checkRoundTrip<QuillvaneDeviceIdentity>(*object, target, "device identity");
    fuzz::checkRoundTrip<QuillvaneDeviceCodeGrant>(*object, target, "device-code grant");
    fuzz::checkRoundTrip<QuillvaneWalletSummary>(*object, target, "wallet summary");
    fuzz::checkRoundTrip<QuillvaneClientPolicy>(*object, target, "client policy");
    fuzz::checkRoundTrip<ManagedInferenceCredential>(*object, target, "managed credential");
    fuzz::checkRoundTrip<ManagedRefreshToken>(*object, target, "refresh token");
    // Bodies the client only reads.
    (void)ManagedCredentialIssue::fromJson(*object);
    (void)ServerErrorBody::fromJson(*object);
    (void)BetterAuthUser::fromJson(*object);
    (void)BetterAuthCurrentSession::fromJson(*object);
    (void)TokenBody::fromJson(*object);
    (void)ErrorBody::fromJson(*object);
    return 0;
}
