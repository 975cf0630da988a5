// kuvctl's link to the agent: the answer to "hello", a newer agent taking over, and the lines
// typed on its standard input.

#include "kuvctlHarness.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct HelloCase
{
    const char* name;
    QStringList arguments;
    QStringList agentGets; // what the agent receives, in order, up to the marker from stdin
};

void PrintTo(const HelloCase& c, std::ostream* os)
{
    *os << c.name;
}

class KuvctlHello : public ::testing::TestWithParam<HelloCase>
{
};

// kuvctl handles the agent's messages in order, so a reply to "hello" would reach the agent
// before the command typed after the next message was seen.
TEST_P(KuvctlHello, AnswersHelloUnlessTurnedOff)
{
    Kuvctl ctl(GetParam().arguments);
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    agent.send(hello());
    agent.send(ofType(QStringLiteral("statusCb")));
    ASSERT_TRUE(ctl.waitForReceivedLine(QStringLiteral("statusCb")));
    ctl.write("{\"type\":\"marker\"}\n");
    ASSERT_TRUE(agent.waitForTexts(GetParam().agentGets.size()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return agent.texts.constLast().contains(QLatin1String("marker")); }, waitMs));
    EXPECT_EQ(agent.texts, GetParam().agentGets);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KuvctlHello,
    ::testing::Values(
        HelloCase{"replying",
                  {},
                  {QStringLiteral("{\"type\":\"hello\"}"), QStringLiteral("{\"type\":\"marker\"}")}},
        HelloCase{"silent", {QStringLiteral("--no-hello-reply")}, {QStringLiteral("{\"type\":\"marker\"}")}}),
    [](const ::testing::TestParamInfo<HelloCase>& info) { return std::string(info.param.name); });

TEST(KuvctlConnections, NewerAgentReplacesTheOlder)
{
    Kuvctl ctl({});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent older;
    ASSERT_TRUE(older.connectTo(port));
    ASSERT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("connected");
    }));
    FakeAgent newer;
    ASSERT_TRUE(newer.connectTo(port));
    ASSERT_TRUE(older.waitDisconnected());
    ctl.write("{\"type\":\"closeSetting\"}\n");
    ASSERT_TRUE(newer.waitForTexts(1));
    EXPECT_EQ(newer.texts, QStringList{QStringLiteral("{\"type\":\"closeSetting\"}")});
    EXPECT_TRUE(older.texts.isEmpty());
    QStringList events;
    for (const QJsonObject& line : ctl.lines()) {
        if (line.contains(QStringLiteral("kuvctl"))) {
            events.append(line.value(QStringLiteral("kuvctl")).toString());
        }
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("listening"), QStringLiteral("connected"),
                                   QStringLiteral("disconnected"), QStringLiteral("connected")}));
}

// A connection replaced by a newer one does not end a pending expect: the newer agent may
// still bring the message.
TEST(KuvctlConnections, ANewerAgentKeepsThePendingExpect)
{
    ScriptFile script({QStringLiteral("{\"waitConnected\": 15000}"),
                       QStringLiteral("{\"expect\": {\"type\": \"marker\"}, \"timeout\": 15000}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent older;
    ASSERT_TRUE(older.connectTo(port));
    FakeAgent newer;
    ASSERT_TRUE(newer.connectTo(port));
    ASSERT_TRUE(older.waitDisconnected());
    newer.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();
}

// Lines typed before the agent is there wait for it and go out exactly as typed.
TEST(KuvctlStdin, SendsLinesAsTypedOnceTheAgentConnects)
{
    Kuvctl ctl({QStringLiteral("--exit-after-script")});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    ctl.write("{ \"type\" : \"closeSetting\" }\n\n# a comment\nnot json\n");
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    ctl.write("{\"type\":\"quitKuv\"}");
    ctl.closeInput();
    ASSERT_TRUE(agent.waitForTexts(3));
    EXPECT_EQ(agent.texts,
              (QStringList{QStringLiteral("{ \"type\" : \"closeSetting\" }"), QStringLiteral("not json"),
                           QStringLiteral("{\"type\":\"quitKuv\"}")}));
    ASSERT_TRUE(agent.waitDisconnected());
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0);
    EXPECT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QLatin1String("send") &&
               line.value(QStringLiteral("raw")) == QLatin1String("not json");
    }));
}

TEST(KuvctlStdin, KeepsServingAfterTheEndOfInputByDefault)
{
    Kuvctl ctl({});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    ctl.write("{\"type\":\"closeSetting\"}\n");
    ctl.closeInput();
    ASSERT_TRUE(agent.waitForTexts(1));
    agent.send(hello());
    ASSERT_TRUE(agent.waitForTexts(2));
    EXPECT_EQ(agent.texts.at(1), QStringLiteral("{\"type\":\"hello\"}"));
    EXPECT_EQ(agent.socket.state(), QAbstractSocket::ConnectedState);
}

} // namespace
