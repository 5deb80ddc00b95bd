// talvane-vst3-probe: loads a VST3 module as a host does, on Windows (or
// under Wine), and prints what its factory offers; it creates one instance of
// each audio module class and releases it again.
//
//   talvane-vst3-probe PATH\Talvane.vst3
//
// Lines: "vendor NAME", "class CATEGORY NAME" for each class, "created NAME"
// for each audio module made; exit 2 with one line when the module cannot be
// loaded, has no factory or a class cannot be made.
#include <windows.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstdio>
#include <cstring>

namespace
{
int fail(const char* why)
{
    std::fprintf(stderr, "talvane-vst3-probe: %s\n", why);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return fail("usage: talvane-vst3-probe PATH\\Talvane.vst3");
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == nullptr)
        return fail("the module could not be loaded");
    using InitDll = bool (*)();
    using GetFactory = Steinberg::IPluginFactory* (*)();
    if (auto init = reinterpret_cast<InitDll>(reinterpret_cast<void*>(GetProcAddress(module, "InitDll"))))
        if (!init())
            return fail("InitDll failed");
    auto getFactory = reinterpret_cast<GetFactory>(reinterpret_cast<void*>(GetProcAddress(module, "GetPluginFactory")));
    if (getFactory == nullptr)
        return fail("the module exports no GetPluginFactory");
    Steinberg::IPluginFactory* factory = getFactory();
    if (factory == nullptr)
        return fail("GetPluginFactory gave no factory");
    Steinberg::PFactoryInfo info{};
    if (factory->getFactoryInfo(&info) != Steinberg::kResultOk)
        return fail("the factory gave no information");
    std::printf("vendor %s\n", info.vendor);
    int status = 0;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo{};
        if (factory->getClassInfo(i, &classInfo) != Steinberg::kResultOk)
            return fail("a class gave no information");
        std::printf("class %s %s\n", classInfo.category, classInfo.name);
        if (std::strcmp(classInfo.category, kVstAudioEffectClass) != 0)
            continue;
        void* object = nullptr;
        if (factory->createInstance(classInfo.cid, Steinberg::Vst::IComponent_iid, &object) != Steinberg::kResultOk ||
            object == nullptr)
        {
            status = fail("an audio module could not be made");
            continue;
        }
        static_cast<Steinberg::Vst::IComponent*>(object)->release();
        std::printf("created %s\n", classInfo.name);
    }
    factory->release();
    using ExitDll = bool (*)();
    if (auto exit = reinterpret_cast<ExitDll>(reinterpret_cast<void*>(GetProcAddress(module, "ExitDll"))))
        exit();
    FreeLibrary(module);
    std::fflush(stdout);
    return status;
}
