// EngineClient: scratch directories for the engine tests, removed when the test
// process that made them ends (never by its forked children).
#include "tests/engine/EngineClient.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace kvx::enginetest {

namespace {

class ScratchDirs {
  public:
    ~ScratchDirs() {
        if (getpid() != owner_) return;
        std::error_code ec;
        for (const auto& d : dirs_) std::filesystem::remove_all(d, ec);
    }
    void add(const std::string& d) { dirs_.push_back(d); }

  private:
    pid_t owner_ = getpid();
    std::vector<std::string> dirs_;
};

ScratchDirs& scratchDirs() {
    static ScratchDirs dirs;
    return dirs;
}

}  // namespace

std::string scratchDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::current_path() / "engine-test-scratch" / (name + "-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    scratchDirs().add(dir.string());
    return dir.string();
}

}  // namespace kvx::enginetest
