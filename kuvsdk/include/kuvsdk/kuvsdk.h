#pragma once

// The meeting SDK as the agent uses it: twelve entry points with C linkage, so that their
// exported names are the plain names on every compiler, and the objects they hand out.
// Free of any OS header; builds for 32-bit and 64-bit Windows and for Linux.
//
// KUVSDK_API marks the entry points; a build that needs import or export attributes defines it
// before including this header. KUVSDK_CALL is their calling convention, which must be the one
// the vendor's KUVSdk.dll exports them with: on 32-bit Windows a caller and a DLL that disagree
// leave the stack wrong after every call, and no compiler or linker notices. The C convention,
// __cdecl, keeps the exported names plain; should the vendor's DLL use another, change it here
// and only here.

#include "kuvsdk/kuvEvents.h"
#include "kuvsdk/kuvObjects.h"
#include "kuvsdk/kuvTypes.h"

#ifndef KUVSDK_API
#define KUVSDK_API
#endif

#ifndef KUVSDK_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define KUVSDK_CALL __cdecl
#else
// One convention only on 64-bit Windows and elsewhere.
#define KUVSDK_CALL
#endif
#endif

extern "C" {

// Result 0 on success; a second call after a successful one is refused with ErrWrongUsage.
KUVSDK_API int KUVSDK_CALL KUV_InitSDK(KUVSDK::InitParam* param);
// Result 0, or ErrWrongUsage when the SDK is not initialised.
KUVSDK_API int KUVSDK_CALL KUV_CleanUPSDK();

// Each sets *service, or leaves it null on failure. Services exist only while the SDK is
// initialised; creating one twice hands out the same object.
KUVSDK_API int KUVSDK_CALL KUV_CreateAuthService(KUVSDK::IAuthService** service);
KUVSDK_API int KUVSDK_CALL KUV_CreateMeetingService(KUVSDK::IMeetingService** service);
KUVSDK_API int KUVSDK_CALL KUV_CreateSettingService(KUVSDK::ISettingService** service);
KUVSDK_API int KUVSDK_CALL KUV_CreateNetworkConnectionHelper(KUVSDK::INetworkConnectionHelper** helper);
KUVSDK_API int KUVSDK_CALL KUV_CreateCustomizedUIMgr(KUVSDK::ICustomizedUIMgr** manager);

KUVSDK_API int KUVSDK_CALL KUV_DestroyAuthService(KUVSDK::IAuthService* service);
KUVSDK_API int KUVSDK_CALL KUV_DestroyMeetingService(KUVSDK::IMeetingService* service);
KUVSDK_API int KUVSDK_CALL KUV_DestroySettingService(KUVSDK::ISettingService* service);
KUVSDK_API int KUVSDK_CALL KUV_DestroyNetworkConnectionHelper(KUVSDK::INetworkConnectionHelper* helper);
KUVSDK_API int KUVSDK_CALL KUV_DestroyCustomizedUIMgr(KUVSDK::ICustomizedUIMgr* manager);

} // extern "C"
