#include "simCall.h"

#include "simObject.h"
#include "simState.h"

QJsonObject simRect(const KUVSDK::Rect& rect)
{
    return {{QStringLiteral("left"), rect.left},
            {QStringLiteral("top"), rect.top},
            {QStringLiteral("right"), rect.right},
            {QStringLiteral("bottom"), rect.bottom}};
}

SimCall::SimCall(const SimObject* object, int position, const char* op, const QJsonObject& args)
    : objectName(QLatin1String(object->name())), position(position), op(QLatin1String(op)), args(args)
{
    lookUp(objectName + QLatin1Char('.') + this->op);
    if (object->isReleased()) {
        refusal = true;
        nullRefusal = true;
        refusalCode = KUVSDK::ErrWrongUsage;
        this->args.insert(QStringLiteral("released"), true);
    }
}

SimCall::SimCall(const char* entryPoint, const QJsonObject& args)
    : objectName(QStringLiteral("KUVSDK")), position(-1), op(QLatin1String(entryPoint)), args(args)
{
    lookUp(op);
}

SimCall::~SimCall()
{
    SimState::instance().trace().call(objectName, position, op, args, result);
}

void SimCall::rectArg(const QString& key, const KUVSDK::Rect& rect)
{
    if (SimState::instance().trace().enabled()) {
        args.insert(key, simRect(rect));
    }
}

void SimCall::lookUp(const QString& name)
{
    SimState& state = SimState::instance();
    state.countCall(name);
    SimInjection injection;
    if (state.injection(name, &injection)) {
        refusal = true;
        nullRefusal = injection.null;
        refusalCode = injection.null ? KUVSDK::ErrFailed : injection.code;
    }
}

int SimCall::code(int value)
{
    result = value;
    return value;
}

bool SimCall::flag(bool value)
{
    result = value;
    return value;
}

unsigned int SimCall::number(unsigned int value)
{
    result = static_cast<qint64>(value);
    return value;
}

long long SimCall::number64(long long value)
{
    result = static_cast<qint64>(value);
    return value;
}

const wchar_t* SimCall::text(const wchar_t* value)
{
    result = SimTrace::text(value);
    return value;
}

const wchar_t* SimCall::secret(const wchar_t* value)
{
    result = SimTrace::masked(value);
    return value;
}

void* SimCall::objectResult(void* value)
{
    result = value ? QJsonValue(QStringLiteral("object")) : QJsonValue();
    return value;
}
