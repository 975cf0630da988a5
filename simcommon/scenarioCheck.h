#pragma once

// The stand-ins' scenario files are checked before they are read, so that a misspelt key or a
// value of the wrong type is refused with its place instead of silently leaving a default in
// force.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

// The JSON types a scenario value may take, combined with |.
enum ScenarioKind : unsigned
{
    scenarioNumber = 1,
    scenarioBool = 2,
    scenarioText = 4,
    scenarioObject = 8,
    scenarioArray = 16,
    scenarioNull = 32,
};

// One key the scenario may hold, by its place: keys joined with '.', "[]" for every item of an
// array, "*" for any key of an object ("fail.*"). Every object and array on the way is listed
// too, so a new key is one more line of its table.
struct ScenarioField
{
    const char* place;
    unsigned kinds;
};

// Parses the text as a JSON object and checks every member against the fields. Empty when it
// passes (root then holds the object); otherwise the first fault, by its place in the file:
// "line 3, column 7: unterminated string", "unknown key \"particpants\" at the top level",
// "unknown key \"dealy\" in login.statuses[1]", "participants[0].name must be a text, not a
// number".
QString checkScenario(const QByteArray& text, const std::vector<ScenarioField>& fields, QJsonObject* root);
