#include "engineModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

void* openEngineModule()
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void*>(&engineSymbol), &self) || !self.dli_fname) {
        return nullptr;
    }
    std::string folder = self.dli_fname;
    folder.erase(folder.find_last_of('/') + 1);
    void* module = dlopen((folder + "librecorder_engine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "recorder: %s\n", dlerror());
    }
    return module;
}

} // namespace

void* engineSymbol(const char* name)
{
    static void* const module = openEngineModule();
    return module ? dlsym(module, name) : nullptr;
}
