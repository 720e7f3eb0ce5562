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
    loaded.functions = libraryModuleTable<OnnxNetworkFunctions>(libraryModuleFile(onnxNetworkModuleName),
                                                                onnxNetworkEntryName, onnxNetworkInterfaceVersion,
                                                                loaded.failure);
    return loaded;
}

}  // namespace

const OnnxNetworkFunctions* onnxNetworkModule(std::string& failure)
{
    // Never destroyed: a model load on a queue that lives as long as the process may ask for it
    // while the program exits.
    static const LoadedOnnxNetworkModule* const module = new LoadedOnnxNetworkModule(loadOnnxNetworkModule());
    failure = module->failure;
    return module->functions;
}

}  // namespace brisane
