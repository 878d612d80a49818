/*
 * Checks the catalogue that ties a node and a model to a gateway alias: its built-in contents, the
 * lookups in both directions, the option lists with their display names, and the JSON form.
 * Expected values are written out in full, so a change to the built-in catalogue has to be
 * repeated here. Tests that need unusual data alter a copy of the built-in instance or fill an
 * empty catalogue by hand.
 */
#include "shared/resources/config/ManagedInferenceConfig.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quill {
namespace {

using Catalogue = ManagedInferenceConfig;
using Route = ManagedInferenceConfig::Route;
using Option = ManagedInferenceConfig::Option;

// Keeps order and repeats, so a comparison with the result checks both.
QStringList ids(const QList<Option> &options)
{
    QStringList out;
    for (const Option &o : options)
        out.append(o.id);
    return out;
}

TEST(ManagedInferenceConfig, BuiltInCatalogue)
{
    const Catalogue &c = Catalogue::builtIn();
    EXPECT_EQ(c.defaultNodeId, "singapore");
    EXPECT_EQ(c.defaultModelId, "seed-2.0-mini");
    EXPECT_EQ(c.nodes, (QList<Option>{{"singapore", {{"en", "Singapore"}, {"zh", "新加坡"}}}}));
    EXPECT_EQ(c.models, (QList<Option>{
                            {"seed-2.0-mini", {{"en", "Seed 2.0 Mini"}}},
                            {"deepseek-v4-flash", {{"en", "DeepSeek V4 Flash"}}},
                            {"glm-4.7", {{"en", "GLM 4.7"}, {"zh", "GLM 4.7"}}},
                            {"grok-4.20", {{"en", "Grok 4.20"}, {"zh", "Grok 4.20"}}},
                        }));
    EXPECT_EQ(c.routes, (QList<Route>{
                            {"singapore", "seed-2.0-mini", "quillvane-convert-asia"},
                            {"singapore", "deepseek-v4-flash", "quillvane-convert-asia-deepseek"},
                            {"singapore", "glm-4.7", "quillvane-convert-asia-glm"},
                            {"singapore", "grok-4.20", "quillvane-convert-asia-grok"},
                        }));
}

TEST(ManagedInferenceConfig, BuiltInIsOneInstanceAcrossConcurrentFirstUses)
{
    // Sized before the threads start: each thread writes its own element and nothing reallocates
    // the vector, so no lock is needed.
    std::vector<const Catalogue *> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Catalogue::builtIn(); });
    for (std::thread &t : threads)
        t.join();
    for (const Catalogue *c : seen)
        EXPECT_EQ(c, &Catalogue::builtIn());
}

TEST(ManagedInferenceConfig, RouteForGatewayAlias)
{
    const Catalogue &builtIn = Catalogue::builtIn();
    // The first built-in route has the default pair, singapore with seed-2.0-mini, and an alias
    // that matches nothing resolves to it.
    const Route seed = builtIn.routes[0];
    struct Case {
        const char *name;
        std::optional<QString> alias;
        Route expected;
    };
    // Surrounding white space is ignored but letter case is not: the padded glm alias gives
    // routes[2], while its capitalised spelling falls back to the default route.
    const Case cases[] = {
        {"exact", QStringLiteral("quillvane-convert-asia-grok"), builtIn.routes[3]},
        {"blank and line break around", QStringLiteral(" quillvane-convert-asia-glm\n"), builtIn.routes[2]},
        {"absent", std::nullopt, seed},
        {"empty", QString(), seed},
        {"only white space", QStringLiteral(" \t\n"), seed},
        {"other letter case", QStringLiteral("Quillvane-Convert-Asia-GLM"), seed},
        {"unknown", QStringLiteral("quillvane-convert-eu"), seed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(builtIn.routeForGatewayAlias(c.alias), c.expected);
    }
}

TEST(ManagedInferenceConfig, DefaultRouteFallsBackInOrder)
{
    // A copy, since the built-in instance is const and shared with the other tests.
    Catalogue noRoutes = Catalogue::builtIn();
    noRoutes.routes.clear();
    const Route firstBuiltIn{"singapore", "seed-2.0-mini", "quillvane-convert-asia"};
    // With no routes of its own, a catalogue borrows the built-in default for defaultRoute and for
    // alias lookups. modelOptions and route do not borrow, so they come back empty.
    EXPECT_EQ(noRoutes.defaultRoute(), firstBuiltIn);
    EXPECT_EQ(noRoutes.routeForGatewayAlias(QStringLiteral("quillvane-convert-asia-glm")), firstBuiltIn);
    EXPECT_TRUE(noRoutes.modelOptions("singapore").isEmpty());
    EXPECT_FALSE(noRoutes.route("singapore", "seed-2.0-mini"));

    Catalogue custom;
    custom.defaultNodeId = "eu";
    custom.defaultModelId = "m2";
    // Two routes share the pair eu and m2. The search takes the earlier one, a2, and passes over
    // a1, whose pair is us and m1.
    custom.routes = {{"us", "m1", "a1"}, {"eu", "m2", "a2"}, {"eu", "m2", "a3"}};
    EXPECT_EQ(custom.defaultRoute().gatewayAlias, "a2") << "first route of the default pair";

    // No route has the pair eu and missing, so the list's first route answers although its node is
    // us.
    custom.defaultModelId = "missing";
    EXPECT_EQ(custom.defaultRoute().gatewayAlias, "a1") << "own first route, not a built-in one";
}

TEST(ManagedInferenceConfig, DuplicateAliasesAndPairsResolveToTheEarlierRoute)
{
    Catalogue c;
    c.routes = {{"n", "m1", "same"}, {"n", "m2", "same"}, {"n", "m1", "other"}};
    EXPECT_EQ(c.routeForGatewayAlias(QStringLiteral("same")).modelId, "m1");
    EXPECT_EQ(c.route("n", "m1")->gatewayAlias, "same");
    EXPECT_FALSE(c.route("n", "m3"));
    EXPECT_FALSE(c.route("x", "m1"));
}

TEST(ManagedInferenceConfig, ModelOptionsForNode)
{
    EXPECT_EQ(ids(Catalogue::builtIn().modelOptions("singapore")),
              QStringList({"seed-2.0-mini", "deepseek-v4-flash", "glm-4.7", "grok-4.20"}));
    EXPECT_TRUE(Catalogue::builtIn().modelOptions("tokyo").isEmpty());

    // Models order wins over route order; a model listed twice comes twice; a
    // route to an unlisted model contributes nothing.
    Catalogue c;
    // Walking the models gives b, a and b again, each having a route on n. The one route of c is
    // on another node, so c is left out.
    c.models = {{"b", {}}, {"a", {}}, {"b", {}}, {"c", {}}};
    c.routes = {{"n", "a", "1"}, {"n", "b", "2"}, {"n", "ghost", "3"}, {"other", "c", "4"}};
    EXPECT_EQ(ids(c.modelOptions("n")), QStringList({"b", "a", "b"}));
}

TEST(ManagedInferenceConfig, DisplayName)
{
    struct Case {
        const char *name;
        QMap<QString, QString> names;
        bool preferChinese;
        QStringList acceptable;
    };
    // acceptable is a list because one case has no single right answer: with an empty Chinese name
    // and no English one, any value of the map will do. An English name that is present but empty
    // is still returned, not replaced by the Chinese one or the id.
    const Case cases[] = {
        {"Chinese preferred and present", {{"en", "Singapore"}, {"zh", "新加坡"}}, true, {"新加坡"}},
        {"Chinese not preferred", {{"en", "Singapore"}, {"zh", "新加坡"}}, false, {"Singapore"}},
        {"Chinese preferred, none", {{"en", "Seed 2.0 Mini"}}, true, {"Seed 2.0 Mini"}},
        {"Chinese preferred but empty", {{"en", "Name"}, {"zh", ""}}, true, {"Name"}},
        {"empty Chinese, no English: any value", {{"zh", ""}, {"ja", "名前"}}, true, {"", "名前"}},
        {"English present but empty", {{"en", ""}, {"zh", "名"}}, false, {""}},
        {"only Chinese, not preferred", {{"zh", "新加坡"}}, false, {"新加坡"}},
        {"empty map gives the id", {}, true, {"the-id"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Option option{"the-id", c.names};
        EXPECT_TRUE(c.acceptable.contains(option.displayNameFor(c.preferChinese)))
            << option.displayNameFor(c.preferChinese).toStdString();
    }
}

TEST(ManagedInferenceConfig, JsonRoundTrip)
{
    const auto decoded = Catalogue::fromJson(Catalogue::builtIn().toJson());
    // Stops the test here on a failed decode, before the empty optional would be dereferenced.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, Catalogue::builtIn());
}

} // namespace
} // namespace quill
