#pragma once

#include <QLibrary>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "context/host_context.h"
#include "module/module.h"

namespace vesk::host {

// The module library, loaded once and kept loaded for the life of the host: the windows it opens
// live in its code.
class ModuleLibrary {
  public:
    // Loads `path` and resolves Entry; throws Error (GBK) with the loader's reason.
    explicit ModuleLibrary(const std::filesystem::path& path);
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    std::intptr_t Entry(THostContext& context) const { return entry_(&context); }
    std::filesystem::path Path() const;

  private:
    QLibrary library_;
    EntryFunction entry_ = nullptr;
};

// Where to look for the module, in order: the path the user gave; beside the host's executable;
// where this build put it. Returns the first that exists, or the first candidate when none does
// (so that the load error names it).
std::filesystem::path FindModule(const std::filesystem::path& given,
                                 const std::filesystem::path& executableDir);

}  // namespace vesk::host
