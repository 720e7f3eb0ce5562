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
    const OnnxNetworkFunctions* functions =
        libraryModuleTable<OnnxNetworkFunctions>(file, onnxNetworkEntryName, onnxNetworkInterfaceVersion, loaded.failure);
    if (!functions)
        return loaded;
    if (!functions->readNetwork) {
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
