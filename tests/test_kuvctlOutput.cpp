// What kuvctl prints and saves: each message as a timed line, shortened pictures, the masked
// login token, the preview pictures saved, and its window on the screen.

#include "kuvctlHarness.h"

#include "commands.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Returns the encoded file, not the pixels, so that a test can compare a saved picture with it
// byte for byte. The buffer has to be open for writing before save() can fill it.
QByteArray pngOf(const QColor& colour)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

// The controller's window opens with its title, moves where a moveWindow line says and shows
// there in the screenshot; preview pictures are saved as the agent sent them, other data not.
TEST(KuvctlWindow, OpensMovesShowsOnScreenshotAndSavesPictures)
{
    QTemporaryDir out;
    // The window is placed before it has repainted there: a series of pictures, the first that
    // shows the repainted window is judged (bounded: about 3 s). The screenshots' folder is
    // made, as --save-images makes its own.
    const int shots = 12;
    // The folders "shots/moved" do not exist yet when the first screenshot is taken; kuvctl has to
    // create both levels.
    const auto shotPath = [&out](int i) {
        return out.filePath(QStringLiteral("shots/moved/shot-%1.png").arg(i));
    };
    // The order matters: the window is moved once the agent is there, and the marker, sent after
    // the pictures, holds back the screenshots until the picture messages have been handled.
    QStringList lines{
        QStringLiteral("{\"waitConnected\": 15000}"),
        QStringLiteral("{\"moveWindow\": {\"x\": 300, \"y\": 200, \"width\": 400, \"height\": 300}}"),
        QStringLiteral("{\"expect\": {\"type\": \"marker\"}}")};
    // Each screenshot is followed by a pause of 250 ms, so 12 rounds give the window about 3 s to
    // repaint at its new place.
    for (int i = 0; i < shots; ++i) {
        lines << QStringLiteral("{\"screenshot\": \"%1\"}").arg(shotPath(i))
              << QStringLiteral("{\"sleep\": 250}");
    }
    ScriptFile script(lines);
    const QString pictures = out.filePath(QStringLiteral("pictures"));
    Kuvctl ctl({QStringLiteral("--window"), QStringLiteral("kuvctl test window"),
                QStringLiteral("--save-images"), pictures, QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0) << ctl.errors().toStdString();
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    const QByteArray red = pngOf(Qt::red);
    // Four picture messages follow: a good one, two whose data is no picture, and another good
    // one. The marker comes last, as it lets the script go on.
    agent.send(imageMessage(red.toBase64()));
    agent.send(imageMessage(QByteArrayLiteral("bm90IGEgcGljdHVyZQ==")));
    agent.send(imageMessage(QByteArrayLiteral("***")));
    agent.send(imageMessage(pngOf(Qt::blue).toBase64()));
    agent.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();

    QFile first(QDir(pictures).filePath(QStringLiteral("image-0001.png")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // Equality with the bytes sent shows that the picture was not decoded and encoded again on its
    // way to the disk.
    EXPECT_EQ(first.readAll(), red);
    // The blue picture came fourth but is number 2: refused data uses up no number, so the saved
    // files are numbered without gaps and image-0003.png must not exist.
    EXPECT_TRUE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-0002.png"))));
    EXPECT_FALSE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-0003.png"))));
    // Each refused picture gives its own "imageNotSaved" line, hence 2 for the two bad messages.
    int rejected = 0;
    for (const QJsonObject& line : ctl.lines()) {
        rejected += line.value(QStringLiteral("kuvctl")) == QLatin1String("imageNotSaved") ? 1 : 0;
    }
    EXPECT_EQ(rejected, 2);

    // Pixels are compared for exact equality with this colour, so it has to match the one kuvctl
    // paints its window with.
    const QRgb windowColour = qRgb(0x2b, 0x3a, 0x4a);
    // The moved window's strip at the bottom of its client area (300 high, below any title
    // bar); its see-through middle; and where the window first was.
    QImage screen;
    QPoint strip;
    // Ends at the first screenshot that shows the strip. "screen" then still holds that picture
    // for the checks below, and later ones are not loaded. A found point has x = 500, so isNull()
    // cannot mistake it for "not found".
    for (int i = 0; i < shots && strip.isNull(); ++i) {
        screen = QImage(shotPath(i));
        ASSERT_FALSE(screen.isNull()) << i;
        // Goes down the column x = 500, the middle of a window that spans 300 to 700. Rows stay
        // below 700, so the look 20 pixels further down reaches row 719 at most; the screen must
        // be at least 720 high.
        for (int y = 200; y < 700 && strip.isNull(); ++y) {
            // Three conditions pick the top row of the strip: the colour is there, still there 20
            // pixels lower, which rules out a thin line, and absent 100 pixels higher, where the
            // see-through middle should be.
            if (screen.pixel(500, y) == windowColour && screen.pixel(500, y + 20) == windowColour &&
                screen.pixel(500, y - 100) != windowColour) {
                strip = QPoint(500, y);
            }
        }
    }
    ASSERT_FALSE(strip.isNull()) << "no strip of the window's colour below a see-through middle";
    // The client area ends at 200 + 300 = 500 without a title bar, so the strip may start at 472
    // at the earliest. A title bar pushes it down: one of 30 pixels would move a start at 472 to
    // 502, and up to 540 is accepted.
    EXPECT_GE(strip.y(), 200 + 300 - 28);
    EXPECT_LE(strip.y(), 200 + 300 + 40);
    // The centre of the moved window, 300 + 200 across and 200 + 150 down, must show what lies
    // behind it.
    EXPECT_NE(screen.pixel(500, 350), windowColour);
    // Left of x = 300 and so outside the moved window: its colour here would mean that it had not
    // left its first place.
    EXPECT_NE(screen.pixel(150, 560), windowColour);
}

// A flood of pictures fills the folder only up to the limit, and says so once.
TEST(KuvctlImages, SavesAtMostTheLimitAndSaysSoOnce)
{
    QTemporaryDir out;
    const QString pictures = out.filePath(QStringLiteral("pictures"));
    // The marker arrives behind 2003 pictures, so this expect gets a longer timeout of 60 s.
    ScriptFile script({QStringLiteral("{\"expect\": {\"type\": \"marker\"}, \"timeout\": 60000}")});
    Kuvctl ctl({QStringLiteral("--save-images"), pictures, QStringLiteral("--image-chars"),
                QStringLiteral("0"), QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    const QJsonObject picture = imageMessage(pngOf(Qt::green).toBase64());
    // Three more than the limit of 2000. The pictures are identical, yet each of the first 2000
    // gets a file of its own; the last three are dropped and together cause a single
    // "imageNotSaved" line.
    for (int i = 0; i < 2003; ++i) {
        agent.send(picture);
    }
    agent.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-2000.png"))));
    EXPECT_FALSE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-2001.png"))));
    int notSaved = 0;
    for (const QJsonObject& line : ctl.lines()) {
        notSaved += line.value(QStringLiteral("kuvctl")) == QLatin1String("imageNotSaved") ? 1 : 0;
    }
    EXPECT_EQ(notSaved, 1);
}

TEST(KuvctlOutput, PrintsEachReceivedMessageAsOneTimedJsonLine)
{
    // "printed" is a QJsonValue so that one field can hold either the object expected under "msg"
    // or the string expected under "raw".
    struct Case
    {
        QString text;
        const char* member; // "msg" for a JSON object, "raw" otherwise
        QJsonValue printed;
    };
    // Holds a negative number, text outside ASCII and nested values, to show that they come
    // through the printing unchanged.
    const QJsonObject nested{
        {QStringLiteral("type"), QStringLiteral("errInfo")},
        {QStringLiteral("errCode"), -1},
        {QStringLiteral("errMsg"), QStringLiteral("获取设备检测服务失败")},
        {QStringLiteral("detail"), QJsonObject{{QStringLiteral("list"), QJsonArray{1, 2}}}}};
    const Case cases[] = {
        // The agent writes indented, multi-line JSON.
        {QString::fromUtf8(QJsonDocument(nested).toJson(QJsonDocument::Indented)), "msg", nested},
        {QStringLiteral("not json {"), "raw", QStringLiteral("not json {")},
        {QStringLiteral("[1,2]"), "raw", QStringLiteral("[1,2]")},
    };
    Kuvctl ctl({});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    // Besides checking the peer address, this wait keeps the "connected" line from arriving during
    // the loop below, where it would be taken for the first message.
    ASSERT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("connected") &&
               line.value(QStringLiteral("peer")).toString().startsWith(QLatin1String("127.0.0.1:"));
    }));
    // Not anchored at the end, so a time zone may follow the milliseconds.
    const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The count before sending is also the index of the next line to come, which is how the
        // answer is found at "before" further down.
        const int before = ctl.lines().size();
        agent.sendText(c.text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ctl.lines().size() > before; }, waitMs));
        const QJsonObject line = ctl.lines().at(before);
        EXPECT_EQ(line.value(QStringLiteral("dir")), QStringLiteral("recv"));
        // A missing member reads as an undefined value, so text printed under the wrong name fails
        // here too. A JSON array such as [1,2] counts as raw text, since a message has to be an
        // object.
        EXPECT_EQ(line.value(QLatin1String(c.member)), c.printed);
        EXPECT_TRUE(isoTime.match(line.value(QStringLiteral("time")).toString()).hasMatch())
            << line.value(QStringLiteral("time")).toString().toStdString();
    }
    agent.close();
    EXPECT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("disconnected");
    }));
}

TEST(KuvctlOutput, ShortensPreviewImagesOnlyWhenAsked)
{
    // Long enough to be shortened by --image-chars 8. The number in the shortened form is the full
    // length, 500, not the 492 characters left out.
    const QString image = QString(500, QLatin1Char('A'));
    struct Case
    {
        QStringList arguments;
        const char* type;
        QString printedData;
    };
    // The last case sends the same data under another type with the option set: it must be printed
    // in full, as the shortening goes by the message type and not by the length.
    const Case cases[] = {
        {{}, "imageBase64Str", image},
        {{QStringLiteral("--image-chars"), QStringLiteral("8")},
         "imageBase64Str",
         QStringLiteral("AAAAAAAA...(500 chars)")},
        {{QStringLiteral("--image-chars"), QStringLiteral("8")}, "devicesList", image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() + " " + c.type);
        Kuvctl ctl(c.arguments);
        const quint16 port = ctl.waitListening();
        ASSERT_NE(port, 0);
        FakeAgent agent;
        ASSERT_TRUE(agent.connectTo(port));
        agent.send({{QStringLiteral("type"), QLatin1String(c.type)}, {QStringLiteral("data"), image}});
        ASSERT_TRUE(ctl.waitForReceivedLine(QLatin1String(c.type)));
        // The agent sends a single message per case, so the last line printed is taken as its
        // line.
        const QJsonObject msg = ctl.lines().constLast().value(QStringLiteral("msg")).toObject();
        EXPECT_EQ(msg.value(QStringLiteral("data")).toString(), c.printedData);
    }
}

TEST(KuvctlOutput, MasksTheLoginTokenUnlessAskedToShowIt)
{
    struct Case
    {
        QStringList arguments;
        QString printedToken;
    };
    const Case cases[] = {
        {{}, QStringLiteral("***")},
        {{QStringLiteral("--show-token")}, QStringLiteral("secret-123")},
    };
    // Built from the names in commands.h, so the masking is tested with the same type and field
    // names that header defines.
    const QJsonObject login{
        {QStringLiteral("type"), command::type::initAndLogin},
        {QStringLiteral("data"), QJsonObject{{command::field::token, QStringLiteral("secret-123")},
                                             {command::field::isCustom, true}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printedToken.toStdString());
        ScriptFile script({QStringLiteral("{\"send\": %1}").arg(compact(login))});
        Kuvctl ctl(QStringList{QStringLiteral("--script"), script.path()} + c.arguments);
        const quint16 port = ctl.waitListening();
        ASSERT_NE(port, 0);
        FakeAgent agent;
        ASSERT_TRUE(agent.connectTo(port));
        ASSERT_TRUE(agent.waitForTexts(1));
        // The agent must get the real token in both cases; masking concerns what is printed.
        // Parsed objects are compared, so the order of members and the spacing do not matter.
        EXPECT_EQ(parseObject(agent.texts.constFirst().toUtf8()), login);
        ASSERT_TRUE(ctl.waitFinished());
        EXPECT_EQ(ctl.exitCode(), 0);
        // Without this flag the test would pass if no "send" line was printed at all, as the
        // checks inside the loop would never run.
        bool printed = false;
        for (const QJsonObject& line : ctl.lines()) {
            if (line.value(QStringLiteral("dir")) == QLatin1String("send")) {
                const QJsonObject data =
                    line.value(QStringLiteral("msg")).toObject().value(QStringLiteral("data")).toObject();
                EXPECT_EQ(data.value(command::field::token).toString(), c.printedToken);
                // The member beside the token keeps its value: the token alone is replaced, not
                // the whole "data" object.
                EXPECT_EQ(data.value(command::field::isCustom), QJsonValue(true));
                printed = true;
            }
        }
        EXPECT_TRUE(printed);
        // Looks at the entire output and not just the parsed "send" lines: the token must be found
        // when --show-token is given and nowhere otherwise.
        EXPECT_EQ(ctl.outputText().contains(QLatin1String("secret-123")),
                  c.printedToken == QLatin1String("secret-123"));
    }
}

// A line typed by hand that is not a JSON object, and a script's send line quoted in a failure
// report, hide the token like the printed messages do.
TEST(KuvctlOutput, MasksTheTokenInRawLinesAndFailureReportsUnlessAskedToShowIt)
{
    // Kept as literal text because the failure report quotes the script line, and the spacing is
    // part of what is compared below.
    const QString login = QStringLiteral(
        R"({"send": {"type": "initAndLogin", "data": {"token": "secret-123", "wndName": "w"}}})");
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "--show-token" : "masked");
        const QStringList showArgument = show ? QStringList{QStringLiteral("--show-token")} : QStringList();
        {
            Kuvctl ctl(QStringList{QStringLiteral("--exit-after-script")} + showArgument);
            const quint16 port = ctl.waitListening();
            ASSERT_NE(port, 0);
            FakeAgent agent;
            ASSERT_TRUE(agent.connectTo(port));
            // Two typed lines that are not JSON objects. The first is a valid array, in which the
            // token can be found and replaced; the second lacks its closing braces, so it does not
            // parse.
            ctl.write("[{\"token\": "
                      "\"secret-123\"}]\n{\"type\":\"initAndLogin\",\"data\":{\"token\":\"secret-123\"\n");
            ctl.closeInput();
            ASSERT_TRUE(agent.waitForTexts(2));
            // The unfinished line still reaches the agent with its token, whatever the printed
            // form hides.
            EXPECT_TRUE(agent.texts.at(1).contains(QLatin1String("secret-123")));
            ASSERT_TRUE(ctl.waitFinished());
            QStringList raw;
            for (const QJsonObject& line : ctl.lines()) {
                if (line.contains(QStringLiteral("raw"))) {
                    raw.append(line.value(QStringLiteral("raw")).toString());
                }
            }
            // The array keeps its form with *** for the token. The unfinished line is withheld as
            // a whole and only its size is given: 51 bytes, from the first brace to the quote
            // after the token, without the line break.
            const QStringList expected =
                show ? QStringList{QStringLiteral("[{\"token\": \"secret-123\"}]"),
                                   QStringLiteral(
                                       "{\"type\":\"initAndLogin\",\"data\":{\"token\":\"secret-123\"")}
                     : QStringList{QStringLiteral("[{\"token\": \"***\"}]"),
                                   QStringLiteral("<withheld: 51 bytes of text that is not JSON>")};
            EXPECT_EQ(raw, expected);
        }
        {
            ScriptFile script({QStringLiteral("{\"waitConnected\": 15000}"),
                               QStringLiteral("{\"expectClosed\": 15000}"), login});
            Kuvctl ctl(QStringList{QStringLiteral("--script"), script.path()} + showArgument);
            const quint16 port = ctl.waitListening();
            ASSERT_NE(port, 0);
            FakeAgent agent;
            ASSERT_TRUE(agent.connectTo(port));
            agent.close();
            ASSERT_TRUE(ctl.waitFinished());
            // A script step that fails while running gives 1, unlike the 2 of a script refused
            // before it starts.
            EXPECT_EQ(ctl.exitCode(), 1);
            const QString report = ctl.errors();
            EXPECT_TRUE(report.contains(QLatin1String(":3: failed: "))) << report.toStdString();
            EXPECT_TRUE(report.contains(QLatin1String("no agent connected"))) << report.toStdString();
            // "show" is the expected result itself: the token must appear with --show-token and
            // must not without it. The next check is its mirror image, and there "wndName" has to
            // stay readable beside the masked token.
            EXPECT_EQ(report.contains(QLatin1String("secret-123")), show) << report.toStdString();
            EXPECT_EQ(report.contains(QLatin1String(R"({"token": "***", "wndName": "w"})")), !show)
                << report.toStdString();
        }
    }
}

} // namespace
