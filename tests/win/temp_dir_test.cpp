// Every test's profile is a TempDir, so its removal must end whatever a test left in it, and
// must take nothing outside with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "file_links.hpp"
#include "test_files.hpp"

namespace veyra::tests {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, RemovesEverythingInItAndEndsEvenOnLinksWineCannotDelete) {
    const TempDir outside;
    write_bytes(outside / "target.txt", "not the test's");
    fs::create_directory(outside / "folder");
    write_bytes(outside / "folder" / "inside.txt", "not the test's either");

    auto dir = std::make_unique<TempDir>();
    const fs::path removed = dir->path();
    fs::create_directories(*dir / "a" / "b");
    write_bytes(*dir / "a" / "b" / "read-only.txt", "left by a test of a failed write");
    ASSERT_TRUE(SetFileAttributesW((*dir / "a" / "b" / "read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    std::string why;
    // DeleteFileW on these removes the target instead of the link, ...
    ASSERT_TRUE(make_symbolic_link(*dir / "to-file", outside / "target.txt", why)) << why;
    ASSERT_TRUE(make_symbolic_link(*dir / "a" / "to-folder", outside / "folder", why)) << why;
    // ... reports success and leaves the link, ...
    ASSERT_TRUE(make_symbolic_link(*dir / "a" / "b" / "to-mem", "Z:\\proc\\self\\mem", why)) << why;
    // ... or walks a cycle.
    ASSERT_TRUE(make_symbolic_link(*dir / "a" / "to-parent", *dir / "a", why)) << why;
    ASSERT_TRUE(make_symbolic_link(*dir / "dangling", *dir / "nothing", why)) << why;

    // On a thread of its own, so that a removal that does not end fails the test instead of
    // hanging it.
    const auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([owned = std::move(dir), done]() mutable {
        owned.reset();
        *done = true;
    }).detach();
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!*done && GetTickCount64() < deadline) {
        Sleep(20);
    }
    ASSERT_TRUE(*done) << "the removal of " << removed << " did not end";

    EXPECT_FALSE(fs::exists(removed));
    EXPECT_EQ(read_bytes(outside / "target.txt"), "not the test's");
    EXPECT_EQ(read_bytes(outside / "folder" / "inside.txt"), "not the test's either");
}

}  // namespace
}  // namespace veyra::tests
