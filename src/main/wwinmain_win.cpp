// The entry point of veyra.exe: the program with the real display functions.
#include <windows.h>

#include "display/display_api_win.hpp"
#include "main/run_win.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return veyra::run_veyra(veyra::system_display_api());
}
