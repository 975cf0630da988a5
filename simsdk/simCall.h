#pragma once

// One call into the simulated SDK: counts it, looks up an injected failure, and writes the
// trace line with its arguments and result when it ends.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "kuvsdk/kuvTypes.h"

class SimObject;

// How arguments appear in the trace.
inline QJsonValue simPointer(const void* pointer)
{
    return pointer ? QJsonValue(QStringLiteral("object")) : QJsonValue();
}
QJsonObject simRect(const KUVSDK::Rect& rect);

class SimCall final
{
public:
    // A call on an object: counted and injected as "<object name>.<op>".
    SimCall(const SimObject* object, int position, const char* op, const QJsonObject& args = QJsonObject());
    // A call of an entry point: counted and injected under its own name.
    SimCall(const char* entryPoint, const QJsonObject& args = QJsonObject());
    ~SimCall();

    // True when the call must not do its work: the object was released (code ErrWrongUsage)
    // or a failure is injected. refusedCode() then gives the code to return.
    bool refused() const { return refusal; }
    bool refusedWithNull() const { return nullRefusal; }
    int refusedCode() const { return refusalCode; }

    void arg(const QString& key, const QJsonValue& value) { args.insert(key, value); }
    // A rectangle argument, written out only while the trace is on: the windows' relayouts make
    // these calls by the dozen.
    void rectArg(const QString& key, const KUVSDK::Rect& rect);

    // The answers of a refused call, by result kind: the code; false unless a non-zero code
    // was injected; null.
    int refuse() { return code(refusalCode); }
    bool refuseFlag() { return flag(!nullRefusal && refusalCode != 0); }
    unsigned int refuseNumber() { return number(nullRefusal ? 0u : static_cast<unsigned int>(refusalCode)); }
    const wchar_t* refuseText() { return text(nullptr); }
    template <class T> T* refuseObject() { return object<T>(nullptr); }

    int code(int result);
    bool flag(bool result);
    unsigned int number(unsigned int result);
    long long number64(long long result);
    const wchar_t* text(const wchar_t* result);
    // A text that the trace shows only by its length.
    const wchar_t* secret(const wchar_t* result);
    template <class T> T* object(T* result) { return static_cast<T*>(objectResult(result)); }

private:
    void lookUp(const QString& name);
    void* objectResult(void* result);

    QString objectName;
    int position;
    QString op;
    QJsonObject args;
    QJsonValue result;
    bool refusal = false;
    bool nullRefusal = false;
    int refusalCode = 0;

    Q_DISABLE_COPY(SimCall)
};
