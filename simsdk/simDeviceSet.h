#pragma once

// The devices of one kind and which of them is selected.

#include "simList.h"

#include <QString>
#include <QVector>

#include <vector>

#include "kuvsdk/kuvObjects.h"

class SimDeviceInfo;
struct SimDevice;

class SimDeviceSet final
{
public:
    explicit SimDeviceSet(const QVector<SimDevice>& devices);

    // The list handed out, refilled.
    KUVSDK::IDeviceList* list();
    // ErrSuccess, ErrInvalidArgument for a null or empty id, ErrNoDevice for an unknown one.
    int select(const wchar_t* deviceId);
    // An empty id means the selected device: ErrSuccess when there is one.
    int check(const wchar_t* deviceId) const;
    // The name of the device with this id, or of the selected one for an empty id; empty when
    // there is no such device.
    QString nameOf(const wchar_t* deviceId) const;

private:
    SimDeviceInfo* find(const wchar_t* deviceId) const;

    std::vector<SimDeviceInfo*> devices;
    SimList<KUVSDK::IDeviceInfo*>* deviceList;
    SimDeviceInfo* selected = nullptr;

    Q_DISABLE_COPY(SimDeviceSet)
};
