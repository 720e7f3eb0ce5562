#include "Brisane/platform/OnnxNetworkModule.h"

#include "Brisane/platform/LibraryModule.h"

namespace brisane {

namespace {

struct LoadedOnnxNetworkModule {
    const OnnxNetworkFunctions* functions = nullptr;
    std::string failure;
};

LoadedOnnxNetworkModule loadOnnxNetworkModule()
{
    LoadedOnnxNetworkModule loaded;
    const std::filesystem::path file = libraryModuleFile(onnxNetworkModuleName);
    const auto entry = reinterpret_cast<OnnxNetworkEntry>(libraryModuleEntry(file, onnxNetworkEntryName, loaded.failure));
    if (!entry)
        return loaded;
    const OnnxNetworkFunctions* functions = entry();
    if (!functions || functions->interfaceVersion != onnxNetworkInterfaceVersion || !functions->readNetwork) {
        loaded.failure = file.string() + " is not this program's module";
        return loaded;
    }
    loaded.functions = functions;
    return loaded;
}

}  // namespace

const OnnxNetworkFunctions* onnxNetworkModule(std::string& failure)
{
    static const LoadedOnnxNetworkModule module = loadOnnxNetworkModule();
    failure = module.failure;
    return module.functions;
}

}  // namespace brisane
