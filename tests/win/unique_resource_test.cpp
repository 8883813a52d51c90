#include "common/unique_resource_win.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace veyra {
namespace {

int closes = 0;

// A close that fails, as CloseHandle does on a handle that is no longer valid.
void close_failing(int) noexcept {
    ++closes;
    SetLastError(ERROR_INVALID_HANDLE);
}

using failing_resource = unique_resource<int, &close_failing>;

// Each way of dropping a value: the error of the call before it is there right after it.
TEST(UniqueResource, KeepsTheThreadsLastErrorAcrossTheClose) {
    struct Case {
        const char* how;
        DWORD (*drop)();  // the last error right after the drop
        int closes;       // once the owner is gone
    };
    const Case cases[] = {
        {"reset",
         [] {
             failing_resource owner(1);
             SetLastError(ERROR_FILE_NOT_FOUND);
             owner.reset();
             return GetLastError();
         },
         1},
        {"reset to another value",
         [] {
             failing_resource owner(1);
             SetLastError(ERROR_FILE_NOT_FOUND);
             owner.reset(2);
             return GetLastError();
         },
         2},
        {"move assignment",
         [] {
             failing_resource owner(1);
             failing_resource other(2);
             SetLastError(ERROR_FILE_NOT_FOUND);
             owner = std::move(other);
             return GetLastError();
         },
         2},
        {"destructor",
         [] {
             {
                 const failing_resource owner(1);
                 SetLastError(ERROR_FILE_NOT_FOUND);
             }
             return GetLastError();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        closes = 0;
        EXPECT_EQ(c.drop(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(closes, c.closes);
    }
}

}  // namespace
}  // namespace veyra
