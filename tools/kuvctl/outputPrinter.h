#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

// Writes what happens on the link as one JSON line per event, so that people can read it and
// programs can parse it line by line.
class OutputPrinter final
{
public:
    enum class Direction
    {
        received,
        sent,
    };

    // imageChars < 0 prints preview images whole; showToken prints login tokens unmasked.
    OutputPrinter(std::FILE* out, int imageChars, bool showToken);

    // {"time":...,"kuvctl":event, details...}
    void printEvent(const QString& event, const QJsonObject& details = QJsonObject());
    // {"time":...,"dir":"recv"|"send","msg":{...}}, or "raw" with the text when it is not a
    // JSON object.
    void printMessage(Direction direction, const QString& text);
    // The same for a text already read: object is null when the text is not a JSON object.
    void printMessage(Direction direction, const QString& text, const QJsonObject* object);

private:
    QJsonObject forPrinting(Direction direction, QJsonObject msg) const;
    void writeLine(const QByteArray& line);

    std::FILE* out;
    int imageChars;
    bool showToken;
    Q_DISABLE_COPY(OutputPrinter)
};
