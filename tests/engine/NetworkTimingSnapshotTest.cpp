/*
 * Checks the two sources of network timing figures: the gateway's own duration, parsed from
 * Server-Timing response headers, and the intervals measured by the transport, copied into a
 * snapshot. Both keep an unknown value absent, so it cannot be mistaken for a duration of 0.
 */
#include "shared/engine/NetworkTimingSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quill {
namespace {

// Each value becomes a header field of its own, so passing two of them tests parsing across
// repeated fields. The unrelated Content-Type field makes the parser select by name.
std::optional<double> gatewayTime(std::initializer_list<QByteArray> values, const QByteArray &name = "Server-Timing")
{
    HttpHeaders headers{{"Content-Type", "application/json"}};
    for (const QByteArray &value : values)
        headers.append(name, value);
    return gatewayDurationFromServerTiming(headers);
}

TEST(NetworkTimingSnapshotTest, GatewayDurationFromServerTiming)
{
    // The first gateway entry that has a dur decides: "abc" ends the search with no result
    // although a 5 follows, whereas an entry without dur is passed over. The number must fill the
    // whole trimmed value, so "5ms" fails. In the no-break space row the literal is split before
    // the 4, because the hex escape \xa0 would otherwise take in that digit.
    const struct {
        const char *name;
        QByteArray value;
        std::optional<double> expected;
    } cases[] = {
        {"single entry", "gateway;dur=7", 7.0},
        {"described, then another entry", R"(gateway;desc="edge";dur=12.5, total;dur=40)", 12.5},
        {"value trimmed", "edge;dur=3, gateway;dur= 9 ", 9.0},
        {"tab and no-break space trimmed", "\tgateway\t;\tdur\t=\xc2\xa0" "4\t", 4.0},
        {"exponent", "gateway;dur=1.5e2", 150.0},
        {"hexadecimal", "gateway;dur=0x10", 16.0},
        {"capitalised name", "Gateway;dur=5", std::nullopt},
        {"capitalised parameter", "gateway;DUR=5", std::nullopt},
        {"dur without =", "gateway;dur", std::nullopt},
        {"dur with nothing after =", "gateway;dur=", std::nullopt},
        {"nothing before =", "gateway;=5", std::nullopt},
        {"first gateway dur not a number", "gateway;dur=abc, gateway;dur=5", std::nullopt},
        {"trailing garbage", "gateway;dur=5ms", std::nullopt},
        {"gateway without dur, then one with", "gateway;desc=x, gateway;dur=8", 8.0},
        {"empty entries and pieces", ",,gateway;;dur=2,", 2.0},
        {"no gateway entry", "total;dur=40", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(gatewayTime({c.value}), c.expected) << c.name;

    EXPECT_EQ(gatewayTime({"edge;dur=1", "gateway;dur=6"}, "server-timing"), 6.0) << "fields joined, name any case";
    EXPECT_EQ(gatewayDurationFromServerTiming(HttpHeaders{}), std::nullopt);
    // "inf" is accepted as a number, so a caller can receive a duration that is not finite.
    const std::optional<double> infinite = gatewayTime({"gateway;dur=inf"});
    ASSERT_TRUE(infinite);
    EXPECT_TRUE(std::isinf(*infinite));
}

TEST(NetworkTimingSnapshotTest, TakesTheTransportsIntervals)
{
    // Each field has its own value, so a swapped pair would be noticed. The phases add up to 15
    // but the total is 16, which shows that the total is copied and not computed.
    HttpTiming fresh;
    fresh.dnsMilliseconds = 1;
    fresh.connectMilliseconds = 2;
    fresh.tlsMilliseconds = 3;
    fresh.firstByteMilliseconds = 4;
    fresh.bodyMilliseconds = 5;
    fresh.totalMilliseconds = 16;
    fresh.protocolName = "h2";
    EXPECT_EQ(NetworkTimingSnapshot::from(fresh), (NetworkTimingSnapshot{1, 2, 3, 4, 5, 16, false, false, "h2"}));

    // A reused connection has no DNS, connect or TLS phase, and these must stay absent in the
    // snapshot.
    HttpTiming reused;
    reused.firstByteMilliseconds = 4;
    reused.totalMilliseconds = 5;
    reused.reusedConnection = true;
    reused.protocolName = "http/1.1";
    EXPECT_EQ(NetworkTimingSnapshot::from(reused),
              (NetworkTimingSnapshot{{}, {}, {}, 4, {}, 5, true, false, "http/1.1"}));

    // Together with the next line this shows that a transport which reports no protocol name
    // yields "unknown" and not an empty name.
    EXPECT_EQ(NetworkTimingSnapshot::from(HttpTiming{}), NetworkTimingSnapshot{});
    EXPECT_EQ(NetworkTimingSnapshot{}.protocolName, "unknown");
}

} // namespace
} // namespace quill
