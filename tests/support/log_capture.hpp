#pragma once

#include <string>
#include <vector>

#include "test_files.hpp"

namespace veyra::tests {

// Points write_log at a fresh veyra.log in a folder of its own for the life of the object.
class LogCapture {
public:
    LogCapture();

    // The lines written since, with their "[timestamp] " cut off; a line without a proper
    // timestamp is kept whole, so that a test sees it.
    std::vector<std::string> messages() const;
    // Empties the log, for the next case of a table.
    void clear() const;
    std::filesystem::path file() const { return dir_ / "veyra.log"; }

private:
    TempDir dir_;
};

}  // namespace veyra::tests
