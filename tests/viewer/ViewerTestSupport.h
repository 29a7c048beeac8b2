// Shared pieces of the grid tests: the in-memory console the viewer draws on,
// keys typed a millisecond apart (the application tests' typeKeys), and where
// the grid's lines land on the screen.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/viewer/ViewerFixture.h"
#include "tui/Console.h"
#include "tui/MemoryConsole.h"
#include "viewer/FileViewer.h"

namespace kvx::viewertest {

// Screen rows of the 80 x 25 layout: the viewer from row 2 to 24.
constexpr int kJoinHeadingRow = 3;
constexpr int kFieldHeadingRow = 4;
constexpr int kFirstRecordRow = 6;
constexpr int kBottomFrameRow = 24;
constexpr int kClientWidth = 78;

using apptest::typeKeys;

class ViewerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("KVX_ENGINE");
        ASSERT_TRUE(files.ok());
    }
    // A viewer over the current test file covering the screen below row 2.
    std::unique_ptr<FileViewer> makeViewer() {
        return std::make_unique<FileViewer>(files.file(), files.definition(), 80, 23);
    }
    // Types keys, then Escape, and runs the key loop once; answers its key.
    int runKeys(FileViewer& viewer, const std::vector<int>& keys) {
        typeKeys(console, keys);
        typeKeys(console, {27});
        return viewer.run(record.data());
    }
    // The client text of a screen row (inside the frame).
    std::string clientRow(int row) const { return console.text(1, row, kClientWidth); }
    std::string recordRow(int i) const { return clientRow(kFirstRecordRow + i); }

    MemoryConsole console{80, 25};
    ScopedConsole use{console};
    ViewerFiles files;
    std::vector<unsigned char> record = std::vector<unsigned char>(32768);
};

}  // namespace kvx::viewertest
