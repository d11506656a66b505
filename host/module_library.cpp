/*
 * Loads the module's shared library through QLibrary and resolves its Entry symbol, throwing a
 * GBK-encoded Error when either step fails, so a constructed ModuleLibrary always holds a non-null
 * entry. FindModule chooses the path for the constructor: a given path wins unchecked, otherwise
 * the platform's file name beside the executable, then the build's path.
 */
#include "host/module_library.h"

#include "common/error.h"
#include "common/text.h"

namespace vesk::host {
namespace {

#if defined(_WIN32)
constexpr const char* kModuleFileName = "vesk.dll";
#elif defined(__APPLE__)
constexpr const char* kModuleFileName = "libvesk.dylib";
#else
constexpr const char* kModuleFileName = "libvesk.so";
#endif

}  // namespace

ModuleLibrary::ModuleLibrary(const std::filesystem::path& path)
    : library_(QString::fromStdString(path.string())) {
    if (!library_.load()) {
        throw Error(
            Gbk("无法加载模块 " + path.string() + "：" + library_.errorString().toStdString()));
    }
    entry_ = reinterpret_cast<EntryFunction>(library_.resolve(kEntrySymbol));
    if (!entry_) {
        throw Error(Gbk("模块 " + path.string() + " 没有导出 Entry"));
    }
}

std::filesystem::path ModuleLibrary::Path() const {
    return library_.fileName().toStdString();
}

std::filesystem::path FindModule(const std::filesystem::path& given,
                                 const std::filesystem::path& executableDir) {
    if (!given.empty()) {
        return given;
    }
    std::vector<std::filesystem::path> candidates{executableDir / kModuleFileName};
#ifdef VESK_MODULE_BUILD_PATH
    candidates.emplace_back(VESK_MODULE_BUILD_PATH);
#endif
    for (const auto& candidate : candidates) {
        // exists is given an error_code so that a location it cannot inspect counts as absent
        // instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
    return candidates.front();
}

}  // namespace vesk::host
