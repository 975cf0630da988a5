#pragma once

// The meeting SDK as the agent uses it: twelve entry points with C linkage, so that their
// exported names are the plain names on every compiler, and the objects they hand out.
// Free of any OS header; builds for 32-bit and 64-bit Windows and for Linux.
//
// KUVSDK_API marks the entry points; a build that needs import or export attributes defines it
// before including this header.

#include "kuvsdk/kuvEvents.h"
#include "kuvsdk/kuvObjects.h"
#include "kuvsdk/kuvTypes.h"

#ifndef KUVSDK_API
#define KUVSDK_API
#endif

extern "C" {

// Result 0 on success; a second call after a successful one is refused with ErrWrongUsage.
KUVSDK_API int KUV_InitSDK(KUVSDK::InitParam* param);
// Result 0, or ErrWrongUsage when the SDK is not initialised.
KUVSDK_API int KUV_CleanUPSDK();

// Each sets *service, or leaves it null on failure. Services exist only while the SDK is
// initialised; creating one twice hands out the same object.
KUVSDK_API int KUV_CreateAuthService(KUVSDK::IAuthService** service);
KUVSDK_API int KUV_CreateMeetingService(KUVSDK::IMeetingService** service);
KUVSDK_API int KUV_CreateSettingService(KUVSDK::ISettingService** service);
KUVSDK_API int KUV_CreateNetworkConnectionHelper(KUVSDK::INetworkConnectionHelper** helper);
KUVSDK_API int KUV_CreateCustomizedUIMgr(KUVSDK::ICustomizedUIMgr** manager);

KUVSDK_API int KUV_DestroyAuthService(KUVSDK::IAuthService* service);
KUVSDK_API int KUV_DestroyMeetingService(KUVSDK::IMeetingService* service);
KUVSDK_API int KUV_DestroySettingService(KUVSDK::ISettingService* service);
KUVSDK_API int KUV_DestroyNetworkConnectionHelper(KUVSDK::INetworkConnectionHelper* helper);
KUVSDK_API int KUV_DestroyCustomizedUIMgr(KUVSDK::ICustomizedUIMgr* manager);

} // extern "C"
