/*
 * Writes the trace as compact JSON, one object per line. call and event look at the atomic flag
 * first, build the line without the lock and pass it to write, which locks, adds the time and
 * flushes. Times are milliseconds since the SimTrace was constructed, so they run on when setFile
 * changes the file.
 */
#include "simTrace.h"

#include <QJsonDocument>

#include <cwchar>

SimTrace::SimTrace()
{
    clock.start();
}

void SimTrace::setFile(const QString& path)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (file.isOpen()) {
        file.close();
    }
    // Cleared before the new file is opened; it stays false for an empty path or a failed open.
    open = false;
    if (path.isEmpty()) {
        return;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qWarning("kuvsim: cannot open the trace file %s", qPrintable(path));
    }
    open = file.isOpen();
}

bool SimTrace::enabled()
{
    return open;
}

void SimTrace::call(const QString& object, int position, const QString& op, const QJsonObject& args,
                    const QJsonValue& result)
{
    if (!open) {
        return;
    }
    QJsonObject line{{QStringLiteral("kind"), QStringLiteral("call")},
                     {QStringLiteral("object"), object},
                     {QStringLiteral("position"), position < 0 ? QJsonValue() : QJsonValue(position)},
                     {QStringLiteral("op"), op},
                     {QStringLiteral("args"), args},
                     {QStringLiteral("result"), result}};
    write(line);
}

void SimTrace::event(const QString& object, int position, const QString& op, const QJsonObject& args,
                     bool delivered)
{
    if (!open) {
        return;
    }
    QJsonObject line{{QStringLiteral("kind"), QStringLiteral("event")},
                     {QStringLiteral("object"), object},
                     {QStringLiteral("position"), position},
                     {QStringLiteral("op"), op},
                     {QStringLiteral("args"), args},
                     {QStringLiteral("delivered"), delivered}};
    write(line);
}

QJsonValue SimTrace::masked(const wchar_t* text)
{
    if (!text) {
        return QJsonValue();
    }
    // A text of eight characters becomes ***8, while null stays a JSON null, so a missing secret
    // can be told from a present one.
    return QStringLiteral("***%1").arg(static_cast<qulonglong>(std::wcslen(text)));
}

QJsonValue SimTrace::text(const wchar_t* text)
{
    return text ? QJsonValue(QString::fromWCharArray(text)) : QJsonValue();
}

void SimTrace::write(QJsonObject line)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Asked again under the lock, because setFile may have closed the file after the caller read
    // the flag.
    if (!file.isOpen()) {
        return;
    }
    // Taken under the lock, so lines stand in the file in the order of their times.
    line.insert(QStringLiteral("t"), static_cast<qint64>(clock.elapsed()));
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact));
    file.write("\n");
    // Hands the line to the system at once, so it is not lost in the buffer if the process
    // crashes.
    file.flush();
}
