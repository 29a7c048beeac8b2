// EngineClient: scratch directories for the engine tests.
#include "tests/engine/EngineClient.h"

#include <unistd.h>

#include <filesystem>

namespace kvx::enginetest {

std::string scratchDir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::current_path() / "engine-test-scratch" / (name + "-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir.string();
}

}  // namespace kvx::enginetest
