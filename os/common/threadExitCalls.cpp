#include "common/threadExitCalls.h"

namespace kuvos {
namespace {

struct ThreadExitCall
{
    void (*callback)(void*);
    void* argument;
    ThreadExitCall* next;
};

} // namespace

void* withThreadExitCall(void* head, void (*callback)(void*), void* argument)
{
    return new ThreadExitCall{callback, argument, static_cast<ThreadExitCall*>(head)};
}

void* withoutFrontCall(void* head)
{
    auto* front = static_cast<ThreadExitCall*>(head);
    ThreadExitCall* rest = front ? front->next : nullptr;
    delete front;
    return rest;
}

void runThreadExitCalls(void* head)
{
    auto* call = static_cast<ThreadExitCall*>(head);
    while (call) {
        ThreadExitCall* next = call->next;
        call->callback(call->argument);
        delete call;
        call = next;
    }
}

} // namespace kuvos
