#include "simAuxController.h"

#include "simCall.h"

namespace {

// Bits of GetAuxOptions.
constexpr int AuxComputerSound = 1;

} // namespace

SimAuxController::SimAuxController() : SimObject("AuxController") {}

bool SimAuxController::IsAuxAvailable()
{
    SimCall call(this, 0, "IsAuxAvailable");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(true);
}

int SimAuxController::GetAuxOptions()
{
    SimCall call(this, 1, "GetAuxOptions");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(computerSound ? AuxComputerSound : 0);
}

int SimAuxController::EnableComputerSound(bool enabled)
{
    SimCall call(this, 2, "EnableComputerSound", {{QStringLiteral("enabled"), enabled}});
    if (call.refused()) {
        return call.refuse();
    }
    computerSound = enabled;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimAuxController::IsComputerSoundEnabled()
{
    SimCall call(this, 3, "IsComputerSoundEnabled");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(computerSound);
}
