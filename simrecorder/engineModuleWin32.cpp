#include "engineModule.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HMODULE openEngineModule()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&engineSymbol), &self)) {
        return nullptr;
    }
    // Long paths too: the folder may lie deep below the user's profile.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(self, &path[0], DWORD(path.size())));
    path.erase(path.find_last_of(L"\\/") + 1);
    path += L"recorder_engine.dll";
    // The engine's own dependencies (Qt's libraries) are looked for beside it first.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        std::fprintf(stderr, "recorder: recorder_engine.dll cannot be loaded (error %lu)\n", GetLastError());
    }
    return module;
}

} // namespace

void* engineSymbol(const char* name)
{
    static const HMODULE module = openEngineModule();
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}
