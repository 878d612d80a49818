/*
 * Checks which texts count as a service origin and how the three origins are built from a bundle's
 * information. A table first drives normalizedOrigin by itself. Then fromBundle runs with no keys,
 * with a mix of good and bad values, and with a value of the wrong type.
 */
#include "platform/bundle/BundleInfo.h"
#include "shared/settings/ServiceOrigins.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(ServiceOrigins, OnlyHttpOriginsAreTakenFromTheInformationFile)
{
    // nullopt marks a refused text, such as one with a path, credentials, a query or another
    // scheme. An accepted one comes back with its host in lower case and a lone trailing slash
    // dropped, while a port stays.
    const struct {
        const char16_t *text;
        std::optional<QString> origin;
    } cases[] = {
        {u"https://api.example.test", u"https://api.example.test"_qs},
        {u"https://API.Example.test/", u"https://api.example.test"_qs},
        {u"http://127.0.0.1:8443", u"http://127.0.0.1:8443"_qs},
        {u"https://api.example.test/v1", std::nullopt},
        {u"https://user:pw@api.example.test", std::nullopt},
        {u"https://api.example.test?x=1", std::nullopt},
        {u"https://api.example.test#f", std::nullopt},
        {u"file:///etc/passwd", std::nullopt},
        {u"ftp://api.example.test", std::nullopt},
        {u"javascript:alert(1)", std::nullopt},
        {u"api.example.test", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServiceOrigins::normalizedOrigin(QString::fromUtf16(c.text)), c.origin)
            << QString::fromUtf16(c.text).toStdString();

    const ServiceOrigins builtIn = ServiceOrigins::fromBundle(BundleInfo());
    EXPECT_EQ(builtIn.controlPlaneOrigin, u"https://api.quillvane.invalid");
    EXPECT_EQ(builtIn.managedGatewayOrigin, u"https://gateway.quillvane.invalid");
    EXPECT_EQ(builtIn.websiteOrigin, u"https://www.quillvane.invalid");

    // Each key falls back by itself: the file: URL leaves just the gateway at its built-in origin.
    const ServiceOrigins overridden = ServiceOrigins::fromBundle(BundleInfo(QJsonObject{
        {ServiceOrigins::kControlPlaneOriginKey, u"http://127.0.0.1:9000/"_qs},
        {ServiceOrigins::kManagedGatewayOriginKey, u"file:///tmp/x"_qs},
        {ServiceOrigins::kWebsiteOriginKey, u"https://quillvane.example/"_qs},
    }));
    EXPECT_EQ(overridden.controlPlaneOrigin, u"http://127.0.0.1:9000");
    EXPECT_EQ(overridden.managedGatewayOrigin, u"https://gateway.quillvane.invalid");
    EXPECT_EQ(overridden.websiteOrigin, u"https://quillvane.example");
    // A number is not read as a text, so the built-in origins stay.
    EXPECT_EQ(ServiceOrigins::fromBundle(BundleInfo(QJsonObject{{ServiceOrigins::kControlPlaneOriginKey, 42}})),
              builtIn);
}

} // namespace
} // namespace quill
