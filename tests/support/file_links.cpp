// Wine 8's CreateSymbolicLinkW is a stub: it reports success and makes nothing. A symbolic link
// on a Wine system is a Unix one, which Wine follows as Windows follows its own (and hides: the
// name shows no reparse point). So under Wine the tests make and inspect Unix links, through
// the Linux system calls that a Wine process can make directly. Hard links are real under Wine.
#include "file_links.hpp"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace veyra::tests {
namespace {

using unix_name_function = char*(CDECL*)(LPCWSTR);

// Wine's kernel32 maps a Windows path to the Unix one; nothing outside Wine.
std::string unix_name(const std::filesystem::path& path) {
    const auto function = reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (function == nullptr) {
        return {};
    }
    char* name = function(path.wstring().c_str());
    if (name == nullptr) {
        return {};
    }
    std::string text(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

#if defined(__x86_64__)
constexpr long LINUX_SYMLINK = 88;
constexpr long LINUX_READLINK = 89;
constexpr long LINUX_UNLINK = 87;
constexpr long LINUX_OPEN = 2;
constexpr long LINUX_CLOSE = 3;
constexpr long LINUX_GETDENTS64 = 217;
constexpr long LINUX_UNLINKAT = 263;
constexpr long LINUX_O_DIRECTORY_CLOEXEC = 0200000 | 02000000;
constexpr unsigned char LINUX_DT_UNKNOWN = 0;
constexpr unsigned char LINUX_DT_LNK = 10;

// Linux takes 64-bit values; a Windows long has 32 bits.
using linux_word = long long;

long linux_syscall(linux_word number, linux_word first, linux_word second, linux_word third) {
    linux_word result = 0;
    asm volatile("syscall" : "=a"(result) : "a"(number), "D"(first), "S"(second), "d"(third) : "rcx", "r11", "memory");
    return static_cast<long>(result);
}

linux_word word(const void* address) {
    return static_cast<linux_word>(reinterpret_cast<std::uintptr_t>(address));
}

long linux_call(long number, const void* first, const void* second, long third = 0) {
    return linux_syscall(number, word(first), word(second), third);
}
#endif

bool is_windows_link(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool make_symbolic_link(const std::filesystem::path& link, const std::filesystem::path& target, std::string& why) {
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        is_windows_link(link)) {
        return true;
    }
#if defined(__x86_64__)
    const std::string unix_link = unix_name(link);
    const std::string unix_target = unix_name(target);
    if (!unix_link.empty() && !unix_target.empty()) {
        const long result = linux_call(LINUX_SYMLINK, unix_target.c_str(), unix_link.c_str());
        if (result == 0) {
            return true;
        }
        why = "symlink() failed with " + std::to_string(-result);
        return false;
    }
#endif
    why = "CreateSymbolicLinkW made no link (error " + std::to_string(GetLastError()) + ")";
    return false;
}

bool remove_symbolic_link(const std::filesystem::path& link) {
#if defined(__x86_64__)
    // Under Wine a link is a Unix one (one to a folder even shows as a reparse point), and Wine's
    // DeleteFileW opens the name, which follows the link, and removes the file behind it.
    const std::string unix_link = unix_name(link);
    char target[4096];
    if (!unix_link.empty() &&
        linux_call(LINUX_READLINK, unix_link.c_str(), target, static_cast<long>(sizeof target)) >= 0) {
        return linux_call(LINUX_UNLINK, unix_link.c_str(), nullptr) == 0;
    }
#endif
    if (is_windows_link(link)) {
        const DWORD attributes = GetFileAttributesW(link.c_str());
        return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(link.c_str())
                                                             : DeleteFileW(link.c_str())) != FALSE;
    }
    return false;
}

void remove_links_in(const std::filesystem::path& folder) {
#if defined(__x86_64__)
    const std::string unix_folder = unix_name(folder);
    if (unix_folder.empty()) {
        return;
    }
    const long fd = linux_syscall(LINUX_OPEN, word(unix_folder.c_str()), LINUX_O_DIRECTORY_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    // struct linux_dirent64: 8 bytes inode, 8 bytes offset, 2 bytes record length, 1 byte type, name.
    std::vector<std::string> links;
    alignas(8) char buffer[8192];
    for (long size; (size = linux_syscall(LINUX_GETDENTS64, fd, word(buffer), sizeof buffer)) > 0;) {
        for (long at = 0; at < size;) {
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            if (length == 0) {
                break;
            }
            const unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
            const char* name = buffer + at + 19;
            char target[16];
            if (type == LINUX_DT_LNK ||
                (type == LINUX_DT_UNKNOWN && linux_call(LINUX_READLINK, (unix_folder + "/" + name).c_str(), target,
                                                        static_cast<long>(sizeof target)) >= 0)) {
                links.emplace_back(name);
            }
            at += length;
        }
    }
    for (const auto& name : links) {
        linux_syscall(LINUX_UNLINKAT, fd, word(name.c_str()), 0);
    }
    linux_syscall(LINUX_CLOSE, fd, 0, 0);
#else
    (void)folder;
#endif
}

bool is_symbolic_link(const std::filesystem::path& path) {
    if (is_windows_link(path)) {
        return true;
    }
#if defined(__x86_64__)
    const std::string unix_path = unix_name(path);
    char target[4096];
    return !unix_path.empty() &&
           linux_call(LINUX_READLINK, unix_path.c_str(), target, static_cast<long>(sizeof target)) >= 0;
#else
    return false;
#endif
}

bool make_hard_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    return CreateHardLinkW(link.c_str(), target.c_str(), nullptr) != FALSE;
}

}  // namespace veyra::tests
