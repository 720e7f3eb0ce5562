#pragma once

// The library's modules: shared objects built with it, each holding a dependency that only one
// feature uses and that would otherwise start with every program (OpenCV's object detection for
// the face search, its network module for the ONNX models). A module is loaded when its feature
// first needs it and kept until the process ends; it exports one entry, a function returning a
// table of what it gives.
//
//   std::string failure;
//   if (const XFunctions* functions = libraryModuleTable<XFunctions>(libraryModuleFile("libBrisaneX.so"),
//                                                                    "brisaneXFunctions", xInterfaceVersion, failure))
//       functions->doX();
//
// A module is looked for only where the running program's own files are: beside the executable
// (the build tree links the modules into every folder that holds programs), then in its
// installation's library folder ("../lib/quessel" from the executable's). Never in a folder the
// input, the working folder or the environment names.

#include <filesystem>
#include <string>
#include <string_view>

namespace brisane {

// The module `fileName` of the running program: the first of its places that holds the file;
// the installation's place when neither does (nothing loads from there then); nothing when the
// system does not tell where the program is.
std::filesystem::path libraryModuleFile(std::string_view fileName);

// The entry `entryName` of the module at `file`, loading the module on the first call for it;
// null, with `failure` saying why, when it cannot be loaded or lacks the entry. Only a full path
// is loaded: a bare name would send the loader through the folders the environment names.
void* libraryModuleEntry(const std::filesystem::path& file, const char* entryName, std::string& failure);

// The table that the entry `entryName` of the module at `file` returns, when it is of this
// program's `interfaceVersion` and complete (`Table::complete()`: none of its functions
// missing); null, with `failure` saying why, otherwise.
template <typename Table>
const Table* libraryModuleTable(const std::filesystem::path& file, const char* entryName, int interfaceVersion,
                                std::string& failure)
{
    void* entry = libraryModuleEntry(file, entryName, failure);
    if (!entry)
        return nullptr;
    const Table* table = reinterpret_cast<const Table* (*)()>(entry)();
    if (!table || table->interfaceVersion != interfaceVersion || !table->complete()) {
        failure = file.string() + " is not this program's module";
        return nullptr;
    }
    return table;
}

}  // namespace brisane
