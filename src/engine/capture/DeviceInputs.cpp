#include "engine/capture/DeviceInputs.h"

#include <dlfcn.h>

extern "C" {
#include <libavdevice/version_major.h>
}

namespace tandrel {

namespace {

#define TANDREL_STRINGIFIED(value) #value
#define TANDREL_DEVICE_LIBRARY(major) "libavdevice.so." TANDREL_STRINGIFIED(major)
// The major version this build's FFmpeg libraries share: another would not match them.
constexpr const char* libraryName = TANDREL_DEVICE_LIBRARY(LIBAVDEVICE_VERSION_MAJOR);
#undef TANDREL_DEVICE_LIBRARY
#undef TANDREL_STRINGIFIED

std::optional<std::string> load() {
    // Kept for the process: the inputs it registers stay in FFmpeg's tables.
    void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        return "capture devices need " + std::string(libraryName) + ", which could not be loaded" +
               (reason ? std::string(": ") + reason : std::string());
    }
    using Register = void (*)();
    auto registerAll = reinterpret_cast<Register>(::dlsym(library, "avdevice_register_all"));
    if (!registerAll)
        return std::string(libraryName) + " has no avdevice_register_all";
    registerAll();
    return std::nullopt;
}

} // namespace

std::optional<std::string> loadDeviceInputs() {
    static const std::optional<std::string> outcome = load();
    return outcome;
}

} // namespace tandrel
