#include "simList.h"

#include "simCall.h"

#include "kuvsdk/kuvObjects.h"

template <class T> int SimList<T>::GetCount()
{
    SimCall call(this, 0, "GetCount");
    if (call.refused()) {
        return call.code(0);
    }
    return call.code(static_cast<int>(items.size()));
}

template <class T> T SimList<T>::GetItem(int index)
{
    SimCall call(this, 1, "GetItem", {{QStringLiteral("index"), index}});
    if (call.refused() || index < 0 || index >= static_cast<int>(items.size())) {
        call.code(0);
        return T();
    }
    call.arg(QStringLiteral("found"), true);
    return items[static_cast<size_t>(index)];
}

template class SimList<unsigned int>;
template class SimList<KUVSDK::IDeviceInfo*>;
template class SimList<KUVSDK::IVideoRenderElement*>;
