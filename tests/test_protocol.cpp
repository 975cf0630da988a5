// docs/protocol.md against the code: every message type it lists is one the agent handles or
// sends and the other way round, each example parses and has the members the agent writes,
// and the tables of "errInfo" reports and of share codes hold what the controllers send.

#include "commands.h"
#include "reports.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

QString readSource(const QString& relativePath)
{
    QFile file(QStringLiteral(KUV_SOURCE_DIR "/") + relativePath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The text between the first match of `start` and the next `end` after it.
QString between(const QString& text, const QString& start, const QString& end)
{
    const int from = text.indexOf(start);
    if (from < 0) {
        return {};
    }
    const int to = text.indexOf(end, from + start.size());
    return text.mid(from, to < 0 ? -1 : to - from);
}

// One "### `name`" section of the reference: its name and its JSON examples.
struct Section
{
    QString name;
    QStringList examples;
};

// The "### `name`" sections under the "## <chapter>" heading, up to the next chapter.
QVector<Section> sectionsOf(const QString& reference, const QString& chapter)
{
    const QString body =
        between(reference, QStringLiteral("\n## ") + chapter + QLatin1Char('\n'), QStringLiteral("\n## "));
    QVector<Section> sections;
    const QRegularExpression heading(QStringLiteral("^### `([^`]+)`$"), QRegularExpression::MultilineOption);
    const QRegularExpression example(QStringLiteral("```json\\n(.*?)\\n```"),
                                     QRegularExpression::DotMatchesEverythingOption);
    auto headings = heading.globalMatch(body);
    QVector<QRegularExpressionMatch> found;
    while (headings.hasNext()) {
        found.append(headings.next());
    }
    for (int i = 0; i < found.size(); ++i) {
        const int end = i + 1 < found.size() ? found[i + 1].capturedStart() : body.size();
        const QString text = body.mid(found[i].capturedEnd(), end - found[i].capturedEnd());
        Section section{found[i].captured(1), {}};
        auto examples = example.globalMatch(text);
        while (examples.hasNext()) {
            section.examples.append(examples.next().captured(1));
        }
        sections.append(section);
    }
    return sections;
}

QSet<QString> namesOf(const QVector<Section>& sections)
{
    QSet<QString> names;
    for (const Section& section : sections) {
        names.insert(section.name);
    }
    return names;
}

QString listed(QSet<QString> names)
{
    QStringList sorted = names.values();
    sorted.sort();
    return sorted.join(QStringLiteral(", "));
}

// The constants of one namespace of a header of wire words, each spelled as its own name.
QSet<QString> wireWords(const QString& header, const QString& space)
{
    const QString words = between(readSource(header), QStringLiteral("namespace %1 {").arg(space),
                                  QStringLiteral("} // namespace %1").arg(space));
    QSet<QString> names;
    auto constants =
        QRegularExpression(QStringLiteral("QLatin1String (\\w+)\\(\"([^\"]*)\"\\)")).globalMatch(words);
    while (constants.hasNext()) {
        const auto constant = constants.next();
        EXPECT_EQ(constant.captured(1).toStdString(), constant.captured(2).toStdString());
        names.insert(constant.captured(2));
    }
    return names;
}

// The commands of the agent: the rows of Application's command table and the two the link
// keeps to itself, each row naming a type of commands.h.
QSet<QString> agentCommands()
{
    const QString table = between(readSource(QStringLiteral("src/application.cpp")),
                                  QStringLiteral("Application::commands[] = {"), QStringLiteral("\n};"));
    const QSet<QString> types = wireWords(QStringLiteral("src/commands.h"), QStringLiteral("type"));
    QSet<QString> names{command::type::hello, command::type::quitKuv};
    auto rows = QRegularExpression(QStringLiteral("^\\s*\\{command::type::(\\w+),"),
                                   QRegularExpression::MultilineOption)
                    .globalMatch(table);
    while (rows.hasNext()) {
        const QString name = rows.next().captured(1);
        EXPECT_TRUE(types.contains(name)) << name.toStdString();
        names.insert(name);
    }
    EXPECT_TRUE((types - names).isEmpty())
        << "in commands.h but in no row: " << listed(types - names).toStdString();
    return names;
}

// The message types of reports.h, each constant spelled as its own name.
QSet<QString> agentReports()
{
    return wireWords(QStringLiteral("src/reports.h"), QStringLiteral("type"));
}

class ProtocolReference : public ::testing::Test
{
protected:
    const QString reference = readSource(QStringLiteral("docs/protocol.md"));
    const QVector<Section> commands = sectionsOf(reference, QStringLiteral("Commands"));
    const QVector<Section> reports = sectionsOf(reference, QStringLiteral("Reports"));
};

TEST_F(ProtocolReference, ListsExactlyTheCommandsTheAgentHandles)
{
    const QSet<QString> handled = agentCommands();
    ASSERT_GT(handled.size(), 2);
    const QSet<QString> documented = namesOf(commands);
    EXPECT_EQ(commands.size(), documented.size()) << "a command is listed twice";
    EXPECT_TRUE((handled - documented).isEmpty())
        << "not in the reference: " << listed(handled - documented).toStdString();
    EXPECT_TRUE((documented - handled).isEmpty())
        << "not handled: " << listed(documented - handled).toStdString();
}

TEST_F(ProtocolReference, ListsExactlyTheReportsTheAgentSends)
{
    const QSet<QString> sent = agentReports();
    ASSERT_FALSE(sent.isEmpty());
    const QSet<QString> documented = namesOf(reports);
    EXPECT_EQ(reports.size(), documented.size()) << "a report is listed twice";
    EXPECT_TRUE((sent - documented).isEmpty())
        << "not in the reference: " << listed(sent - documented).toStdString();
    EXPECT_TRUE((documented - sent).isEmpty()) << "not sent: " << listed(documented - sent).toStdString();
}

// Each example is one JSON object of its section's type; a command's "data" is an array for
// exactly the two list commands and otherwise an object (or absent).
TEST_F(ProtocolReference, EveryCommandExampleParses)
{
    const QSet<QString> listCommands{command::type::showUsers, command::type::setPopUsers};
    for (const Section& command : commands) {
        SCOPED_TRACE(command.name.toStdString());
        ASSERT_EQ(command.examples.size(), 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(command.examples.first().toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        ASSERT_TRUE(document.isObject());
        const QJsonObject message = document.object();
        EXPECT_EQ(message.value(QStringLiteral("type")).toString().toStdString(), command.name.toStdString());
        const QJsonValue data = message.value(QStringLiteral("data"));
        if (listCommands.contains(command.name)) {
            EXPECT_TRUE(data.isArray());
        } else {
            EXPECT_TRUE(data.isObject() || data.isUndefined());
        }
        for (const QString& key : message.keys()) {
            EXPECT_TRUE(key == QLatin1String("type") || key == QLatin1String("data")) << key.toStdString();
        }
    }
}

// The type of each member, with the members of arrays' objects, as "name:type" lines.
QStringList shapeOf(const QJsonObject& object, const QString& prefix = {})
{
    QStringList shape;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString name = prefix + it.key();
        const QJsonValue value = it.value();
        if (value.isArray()) {
            shape.append(name + QStringLiteral(":array"));
            for (const QJsonValue& element : value.toArray()) {
                shape += shapeOf(element.toObject(), name + QStringLiteral("[]."));
            }
        } else {
            const char* type = value.isBool()     ? "bool"
                               : value.isDouble() ? "number"
                               : value.isString() ? "text"
                                                  : "other";
            shape.append(name + QLatin1Char(':') + QLatin1String(type));
        }
    }
    shape.removeDuplicates();
    shape.sort();
    return shape;
}

// Each report example has the members, and member types, that the agent's builder writes.
TEST_F(ProtocolReference, EveryReportExampleHasTheMembersTheAgentWrites)
{
    const QJsonArray entries{report::userEntry(QStringLiteral("1"), 0, true)};
    const QJsonArray devices{report::deviceEntry(0, QStringLiteral("id"), QStringLiteral("name"))};
    const QMap<QString, QJsonObject> built{
        {QString(report::type::hello), report::hello()},
        {QString(report::type::statusCb), report::statusCb(QStringLiteral("loginResult"), 2, 0)},
        {QString(report::type::errInfo), report::errInfo(-1, QStringLiteral("m"), QStringLiteral("f"))},
        {QString(report::type::startRecordIsSuc), report::startRecordIsSuc(true)},
        {QString(report::type::mediaStatus), report::mediaStatus(1, 2)},
        {QString(report::type::showUser), report::showUser(QStringLiteral("1"), 0, true)},
        {QString(report::type::showUsers), report::showUsers(entries)},
        {QString(report::type::popUsers), report::popUsers(entries)},
        {QString(report::type::showShareDlg), report::showShareDlg(true, QStringLiteral("1"))},
        {QString(report::type::devicesList), report::devicesList(devices, devices, devices)},
        {QString(report::type::imageBase64Str), report::imageBase64Str(QStringLiteral("AAAA"))},
    };
    for (const Section& section : reports) {
        SCOPED_TRACE(section.name.toStdString());
        ASSERT_EQ(section.examples.size(), 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(section.examples.first().toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        ASSERT_TRUE(document.isObject());
        EXPECT_EQ(document.object().value(QStringLiteral("type")).toString().toStdString(),
                  section.name.toStdString());
        ASSERT_TRUE(built.contains(section.name)) << "no builder checked for this report";
        EXPECT_EQ(shapeOf(document.object()).join(QLatin1Char(' ')).toStdString(),
                  shapeOf(built.value(section.name)).join(QLatin1Char(' ')).toStdString());
    }
}

// The status table names every status the agent reports, and each one's exit rule.
TEST_F(ProtocolReference, StatusTableCoversEveryStatus)
{
    const QString statusCb = between(reference, QStringLiteral("### `statusCb`"), QStringLiteral("\n### "));
    QSet<QString> documented;
    auto rows =
        QRegularExpression(QStringLiteral("^\\| `(\\w+)` \\|(.*)\\|$"), QRegularExpression::MultilineOption)
            .globalMatch(statusCb);
    while (rows.hasNext()) {
        const auto row = rows.next();
        if (row.captured(2).count(QLatin1Char('|')) == 3) {
            documented.insert(row.captured(1));
        }
    }
    QSet<QString> reported;
    // A status named after its command is spelled as the command's type.
    for (const QString& domain : {QString(), QStringLiteral("Startup"), QStringLiteral("Settings"),
                                  QStringLiteral("Meeting"), QStringLiteral("Recording")}) {
        auto calls =
            QRegularExpression(
                QStringLiteral("reportStatus\\((?:QStringLiteral\\(\"(\\w+)\"\\)|command::type::(\\w+))"))
                .globalMatch(readSource(QStringLiteral("src/application%1.cpp").arg(domain)));
        while (calls.hasNext()) {
            const auto call = calls.next();
            reported.insert(call.captured(1) + call.captured(2));
        }
    }
    reported.insert(QStringLiteral("meetingResult"));
    ASSERT_GT(reported.size(), 1);
    EXPECT_TRUE((reported - documented).isEmpty())
        << "not in the table: " << listed(reported - documented).toStdString();
}

// The rows of a Markdown table whose first cell matches firstCell, as lists of cells.
QVector<QStringList> tableRows(const QString& text, const QString& firstCell)
{
    QVector<QStringList> rows;
    auto lines = QRegularExpression(QStringLiteral("^\\| (%1) \\|(.*)\\|$").arg(firstCell),
                                    QRegularExpression::MultilineOption)
                     .globalMatch(text);
    while (lines.hasNext()) {
        const auto line = lines.next();
        QStringList cells{line.captured(1).trimmed()};
        for (const QString& cell : line.captured(2).split(QLatin1Char('|'))) {
            cells.append(cell.trimmed());
        }
        rows.append(cells);
    }
    return rows;
}

// The agent's own result codes by name, as their one table declares them.
QMap<QString, int> agentResultCodes()
{
    QMap<QString, int> codes;
    const QRegularExpression constant(QStringLiteral("inline constexpr int (\\w+) = (-?\\d+);"));
    auto found = constant.globalMatch(readSource(QStringLiteral("src/sdk/resultCodes.h")));
    while (found.hasNext()) {
        const auto match = found.next();
        codes.insert(QStringLiteral("resultCode::") + match.captured(1), match.captured(2).toInt());
    }
    return codes;
}

// Every error report of the controllers, as "code|message|function": the code as written in
// the call (a literal, one of the agent's own codes by name, or the name of the SDK's result).
QSet<QString> errorReportsInCode()
{
    QSet<QString> found;
    const QRegularExpression call(
        QStringLiteral("reportError\\(([^,]+),\\s*QStringLiteral\\(\"([^\"]+)\"\\),\\s*([^;]*)\\);"));
    const QRegularExpression function(QStringLiteral("QStringLiteral\\(\"([^\"]+)\"\\)"));
    for (const QString& file : {QStringLiteral("src/controller/meetingController.cpp"),
                                QStringLiteral("src/controller/settingController.cpp")}) {
        auto calls = call.globalMatch(readSource(file));
        while (calls.hasNext()) {
            const auto match = calls.next();
            auto functions = function.globalMatch(match.captured(3));
            while (functions.hasNext()) {
                found.insert(
                    QStringLiteral("%1|%2|%3")
                        .arg(match.captured(1).trimmed(), match.captured(2), functions.next().captured(1)));
            }
        }
    }
    // The recorder's report is built whole in the report builders, with the recorder's code.
    const QRegularExpression builder(QStringLiteral(
        "return "
        "errInfo\\((\\w+),\\s*QStringLiteral\\(\"([^\"]+)\"\\),\\s*QStringLiteral\\(\"([^\"]+)\"\\)\\);"));
    auto built = builder.globalMatch(readSource(QStringLiteral("src/reports.cpp")));
    while (built.hasNext()) {
        const auto match = built.next();
        found.insert(
            QStringLiteral("recorder:%1|%2|%3").arg(match.captured(1), match.captured(2), match.captured(3)));
    }
    return found;
}

// The errInfo table lists exactly the reports the controllers send, each with its code: the
// agent's own codes (-1, 7) by their value, the SDK's result for a code the SDK returned.
TEST_F(ProtocolReference, ErrInfoTableListsEveryErrorReportWithItsCode)
{
    const QString section = between(reference, QStringLiteral("### `errInfo`"), QStringLiteral("\n### "));
    QMap<QString, QString> documented; // "message|function" -> the code cell
    for (const QStringList& row : tableRows(section, QStringLiteral("[^|]+"))) {
        // Rows of the table of reports: a code, then the message and the function in backticks
        // (the heading names the members in backticks, the code included).
        if (row.size() >= 4 && row.at(2).startsWith(QLatin1Char('`')) &&
            !row.at(0).startsWith(QLatin1Char('`'))) {
            documented.insert(row.at(1) + QLatin1Char('|') + QString(row.at(2)).remove(QLatin1Char('`')),
                              row.at(0));
        }
    }
    const QSet<QString> sent = errorReportsInCode();
    ASSERT_GT(sent.size(), 10);
    const QMap<QString, int> ownCodes = agentResultCodes();
    QSet<QString> sentReports;
    for (const QString& entry : sent) {
        SCOPED_TRACE(entry.toStdString());
        const QString codeInCall = entry.section(QLatin1Char('|'), 0, 0);
        const QString report = entry.section(QLatin1Char('|'), 1);
        sentReports.insert(report);
        ASSERT_TRUE(documented.contains(report)) << "not in the table";
        const QString code = documented.value(report);
        bool literal = false;
        codeInCall.toInt(&literal);
        if (literal) {
            EXPECT_EQ(code.toStdString(), codeInCall.toStdString());
        } else if (codeInCall.startsWith(QLatin1String("resultCode::"))) {
            ASSERT_TRUE(ownCodes.contains(codeInCall)) << "not in the table of the agent's codes";
            EXPECT_EQ(code.toStdString(), std::to_string(ownCodes.value(codeInCall)));
        } else if (codeInCall.startsWith(QLatin1String("recorder:"))) {
            EXPECT_TRUE(code.startsWith(QLatin1String("the recorder's code"))) << code.toStdString();
        } else {
            EXPECT_TRUE(code.startsWith(QLatin1String("the SDK's result"))) << code.toStdString();
        }
    }
    const QSet<QString> tabled(documented.keyBegin(), documented.keyEnd());
    EXPECT_TRUE((tabled - sentReports).isEmpty())
        << "not sent: " << listed(tabled - sentReports).toStdString();
}

// The share codes of "shareController" are the codes the share controller returns of its own,
// 0 and the meeting controller's code for a missing share controller.
TEST_F(ProtocolReference, ShareCodeTableMatchesTheShareController)
{
    const QString section =
        between(reference, QStringLiteral("### `shareController`"), QStringLiteral("\n### "));
    QSet<int> documented;
    for (const QStringList& row : tableRows(section, QStringLiteral("-?\\d+"))) {
        documented.insert(row.at(0).toInt());
    }
    QSet<int> inCode{0};
    const QMap<QString, int> ownCodes = agentResultCodes();
    const QRegularExpression returned(QStringLiteral("return [^;]*(resultCode::\\w+);"));
    for (const QString& file : {QStringLiteral("src/controller/shareController.cpp"),
                                QStringLiteral("src/controller/meetingController.cpp")}) {
        auto found = returned.globalMatch(readSource(file));
        while (found.hasNext()) {
            const QString name = found.next().captured(1);
            // Of the meeting controller only its code for a missing share controller.
            if (file.contains(QLatin1String("shareController")) || name.contains(QLatin1String("Share"))) {
                ASSERT_TRUE(ownCodes.contains(name)) << name.toStdString();
                inCode.insert(ownCodes.value(name));
            }
        }
    }
    ASSERT_GE(inCode.size(), 6);
    EXPECT_EQ(documented, inCode);
}

} // namespace
