#pragma once

// Tests of media containers: the staging area lies in a fresh temporary folder, a manual main
// queue is installed, and no controller is known, for the length of each test.

#include "media/RemoteMediaBase.h"
#include "media/StagingArea.h"
#include "support/ManualMainQueue.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tandrel {

class StagingAreaFixture : public ::testing::Test {
protected:
    StagingAreaFixture() {
        setStagingArea(root.path() / "Tandrel");
        setRemoteMediaSettingsProvider(nullptr);
    }
    ~StagingAreaFixture() override { setRemoteMediaSettingsProvider(nullptr); }

    std::filesystem::path area() const { return root.path() / "Tandrel"; }

    // A file with `text` in a folder outside the staging area.
    std::filesystem::path makeFile(const std::string& name, const std::string& text = "media") {
        std::filesystem::path folder = root.path() / "outside";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }

    TemporaryFolder root;
    FakeMainThread mainThread;
};

} // namespace tandrel
