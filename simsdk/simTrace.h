#pragma once

// The trace of the simulated SDK: one JSON object per line for every call into the SDK and
// every event it delivers. Safe to use from any thread.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <atomic>
#include <mutex>

class SimTrace final
{
public:
    SimTrace();

    // Empty: tracing off. Lines are appended to an existing file.
    void setFile(const QString& path);
    bool enabled();
    // position < 0 leaves the position null (the entry points have none).
    void call(const QString& object, int position, const QString& op, const QJsonObject& args,
              const QJsonValue& result);
    void event(const QString& object, int position, const QString& op, const QJsonObject& args,
               bool delivered);

    // How a secret appears in the trace: never in the clear, only its length.
    static QJsonValue masked(const wchar_t* text);
    static QJsonValue text(const wchar_t* text);

private:
    void write(QJsonObject line);

    std::mutex mutex;
    QFile file;
    // Whether the file is open, read without the lock: with tracing off a call builds no line,
    // since a relayout alone makes some thirty calls.
    std::atomic<bool> open{false};
    QElapsedTimer clock;

    Q_DISABLE_COPY(SimTrace)
};
