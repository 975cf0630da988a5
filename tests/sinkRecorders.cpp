/*
 * Subscribes both recorders for meeting events; the auth pool is left to the suite that needs it.
 */
#include "sinkRecorders.h"

void addMeetingSinks(SDKInterfaceWrap& holder, AggregateRecorder* aggregate, PoolRecorder* pools)
{
    holder.AddInMeetingServiceMgrEventSink(aggregate);
    holder.AddMeetingServiceEventSink(pools);
    holder.AddChatCtrlEventSink(pools);
    holder.AddVideoCtrlEventSink(pools);
    holder.AddParticipantsCtrlEventSink(pools);
}
