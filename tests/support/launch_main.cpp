// Starts a program under Wine with a chosen environment (Wine itself ignores the Linux
// APPDATA variable), waits for it and returns its exit code.
// usage: veyra_launch.exe [--env NAME=VALUE | --unset NAME | --cwd DIR]... -- PROGRAM [ARG...]
#include <windows.h>

#include <cstdio>
#include <string>

#include "child_process.hpp"

int wmain(int argc, wchar_t** argv) {
    veyra::tests::LaunchRequest request;
    int i = 1;
    for (; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            std::fwprintf(stderr, L"veyra_launch: %ls needs a value\n", option.c_str());
            return 2;
        }
        const std::wstring value = argv[++i];
        if (option == L"--env") {
            const auto equals = value.find(L'=');
            request.environment.push_back({value.substr(0, equals), value.substr(equals + 1)});
        } else if (option == L"--unset") {
            request.environment.push_back({value, std::nullopt});
        } else if (option == L"--cwd") {
            request.working_directory = value;
        } else {
            std::fwprintf(stderr, L"veyra_launch: unknown option %ls\n", option.c_str());
            return 2;
        }
    }
    if (i >= argc) {
        std::fwprintf(stderr, L"veyra_launch: no program given\n");
        return 2;
    }
    request.program = argv[i++];
    for (; i < argc; ++i) {
        request.arguments.emplace_back(argv[i]);
    }
    std::string error;
    auto child = veyra::tests::launch(request, &error);
    if (!child) {
        std::fprintf(stderr, "veyra_launch: %s\n", error.c_str());
        return 2;
    }
    return static_cast<int>(child->wait_for_exit(INFINITE).value_or(1));
}
