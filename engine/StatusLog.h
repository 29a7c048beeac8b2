// StatusLog: the optional BTRCALLS_LOG trace, one line per call that ends with a
// non-zero status. Never receives record data or owner names.
#pragma once

#include <string>

namespace kvx::engine {

void logStatus(int operation, int status, const std::string& path, const std::string& storeError);

}  // namespace kvx::engine
