// The simulated SDK's scenario reader, checked directly: what a scenario may hold and how a
// wrong one is named.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <string>

#include <gtest/gtest.h>

#include "simScenario.h"

namespace {

// A number is cast into its field only when the field holds it exactly; any other number makes
// the scenario invalid, and the message names its place.
TEST(SimScenarioNumbers, RefusesNumbersTheirFieldCannotHold)
{
    struct Case
    {
        const char* scenario;
        const char* error; // null: the scenario is valid
    };
    const Case cases[] = {
        {R"({"participants": [{"userId": -1}]})",
         "participants[0].userId must be a whole number from 0 to 4294967295"},
        {R"({"participants": [{"name": "a"}, {"userId": 5e9}]})",
         "participants[1].userId must be a whole number from 0 to 4294967295"},
        {R"({"participants": [{"userId": 1.5}]})",
         "participants[0].userId must be a whole number from 0 to 4294967295"},
        {R"({"participants": [{"userId": 1e300}]})",
         "participants[0].userId must be a whole number from 0 to 4294967295"},
        {R"({"share": {"remote": [{"userId": -3}]}})",
         "share.remote[0].userId must be a whole number from 0 to 4294967295"},
        {R"({"auth": {"delay": 1e10}})", "auth.delay must be a whole number from -2147483648 to 2147483647"},
        {R"({"meeting": {"statuses": [{"delay": 0.5, "status": 3}]}})",
         "meeting.statuses[0].delay must be a whole number from -2147483648 to 2147483647"},
        {R"({"login": {"statuses": [1, 2.5]}})",
         "login.statuses[1] must be a whole number from -2147483648 to 2147483647"},
        {R"({"fail": {"Auth": -1e20}})", "fail.Auth must be a whole number from -2147483648 to 2147483647"},
        // One of several is named.
        {R"({"participants": [{"userId": -1}], "auth": {"delay": 0.5}})",
         "auth.delay must be a whole number from -2147483648 to 2147483647"},
        {R"({"participants": [{"userId": 4294967295, "self": true}, {"userId": 0}]})", nullptr},
        {R"({"auth": {"delay": -2147483648, "sessionEndedDelay": 2147483647}})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const SimScenario scenario = SimScenario::fromJson(QByteArray(c.scenario));
        EXPECT_EQ(scenario.valid, c.error == nullptr);
        EXPECT_EQ(scenario.error.toStdString(), c.error ? std::string(c.error) : std::string());
    }
    const SimScenario extremes =
        SimScenario::fromJson(R"({"participants": [{"userId": 4294967295, "self": true}, {"userId": 0}]})");
    ASSERT_EQ(extremes.participants.size(), 2);
    EXPECT_EQ(extremes.participants[0].userId, 4294967295u);
    EXPECT_EQ(extremes.participants[1].userId, 0u);
}

// A scenario names only keys the simulator knows, each with a value of its type: a misspelt
// key or a wrong type makes it invalid, naming the place and the key, instead of leaving the
// built-in default in force unseen.
TEST(SimScenarioKeys, RefusesUnknownKeysWrongTypesAndSyntaxErrors)
{
    struct Case
    {
        const char* scenario;
        const char* error; // null: the scenario is valid
    };
    const Case cases[] = {
        {R"({"particpants": []})", "unknown key \"particpants\" at the top level"},
        {R"({"auth": {"dealy": 10}})", "unknown key \"dealy\" in auth"},
        {R"({"login": {"statuses": [1, {"dealy": 1, "status": 2}]}})",
         "unknown key \"dealy\" in login.statuses[1]"},
        {R"({"network": [{"delay": 200, "result": 1}]})", "unknown key \"result\" in network[0]"},
        {R"({"devices": {"cameras": [null, {"id": "c", "nmae": "x"}]}})",
         "unknown key \"nmae\" in devices.cameras[1]"},
        {R"({"share": {"remote": [{"userId": 1, "atentry": true}]}})",
         "unknown key \"atentry\" in share.remote[0]"},
        {R"({"participants": [{"name": 13800000000}]})", "participants[0].name must be a text, not a number"},
        {R"({"meeting": {"requireLogin": "yes"}})", "meeting.requireLogin must be a boolean, not a text"},
        {R"({"participants": {"userId": 1}})", "participants must be an array, not an object"},
        {R"({"participants": [7]})", "participants[0] must be an object, not a number"},
        {R"({"init": 3})", "init must be an object, not a number"},
        {R"({"auth": {"delay": "150"}})", "auth.delay must be a number, not a text"},
        {R"({"meeting": {"statuses": [{"status": null}]}})",
         "meeting.statuses[0].status must be a number, not null"},
        {R"({"fail": {"AuthService.Auth": true}})",
         "fail.AuthService.Auth must be a number or a text, not a boolean"},
        {"{\n  \"auth\": {\"delay\": 150,}\n}", "line 2, column 26: object is missing after a comma"},
        {"{\"meeting\": {\"topic\": \"Class\"\n", "line 2, column 1: unterminated object"},
        {"[1, 2]", "the scenario is not a JSON object"},
        {R"({"fail": {"AuthService.Auth": "null", "KUV_InitSDK": 5}, "devices": {"speakers": [null]},
            "meeting": {"leave": [7], "end": [{"delay": 1, "status": 7, "result": 0}]}})",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const SimScenario scenario = SimScenario::fromJson(QByteArray(c.scenario));
        EXPECT_EQ(scenario.valid, c.error == nullptr);
        EXPECT_EQ(scenario.error.toStdString(), c.error ? std::string(c.error) : std::string());
    }
}

// Every scenario the project ships passes the check.
TEST(SimScenarioKeys, ShippedScenariosAreValid)
{
    const QDir folder(QStringLiteral(KUV_SOURCE_DIR "/examples/scenarios"));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const SimScenario scenario = SimScenario::fromJson(file.readAll());
        EXPECT_TRUE(scenario.valid) << scenario.error.toStdString();
    }
}

} // namespace
