// Writing to the console on Windows.
#include "windows/windows_output.h"

#include <string>

namespace kirbalush {

namespace {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

}  // namespace

// Each piece goes out in one call: UTF-16 to a console, whatever its code
// page, and the UTF-8 bytes to anything else.
void write_to(ConsoleApi& api, HANDLE handle, bool is_console, std::string_view utf8) {
    if (is_console) {
        const std::wstring wide = widen(utf8);
        const wchar_t* data = wide.data();
        DWORD left = static_cast<DWORD>(wide.size());
        while (left > 0) {
            DWORD written = 0;
            if (api.write_console(handle, data, left, &written) == 0 || written == 0) {
                return;
            }
            data += written;
            left -= written;
        }
        return;
    }
    const char* data = utf8.data();
    DWORD left = static_cast<DWORD>(utf8.size());
    while (left > 0) {
        DWORD written = 0;
        if (api.write_file(handle, data, left, &written) == 0 || written == 0) {
            return;
        }
        data += written;
        left -= written;
    }
}

}  // namespace kirbalush
