/*
 * Keeps the installed backend in a function-local pointer. When none is installed, it falls back
 * to a backend that makes nothing and finds no source.
 */
#include "engine/capture/NdiBackend.h"

namespace tandrel::ndi {

namespace {

class WithoutLibrary final : public NdiBackend {
public:
    std::string version() const override { return {}; }
    std::unique_ptr<Receiver> createReceiver(const ReceiverSettings&) override { return nullptr; }
    std::unique_ptr<FrameSync> createFrameSync(Receiver&) override { return nullptr; }
    std::unique_ptr<Finder> createFinder() override { return nullptr; }
};

NdiBackend*& installedBackend() {
    // A function-local static is initialised on first use, so setBackend and backend work even
    // during other static initialisation.
    static NdiBackend* backend = nullptr;
    return backend;
}

} // namespace

NdiBackend& backend() {
    static WithoutLibrary withoutLibrary;
    return installedBackend() ? *installedBackend() : withoutLibrary;
}

void setBackend(NdiBackend* backend) {
    installedBackend() = backend;
}

} // namespace tandrel::ndi
