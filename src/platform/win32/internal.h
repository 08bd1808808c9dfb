// Helpers shared by the Windows platform files. The API speaks UTF-8; Windows is called with UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace klmr::platform::win32 {

// Invalid input is not an error: bad sequences become U+FFFD, as everywhere else text is decoded.
std::wstring toWide(std::string_view utf8);
std::string toUTF8(std::wstring_view wide);

// A path as Windows wants it, or nullopt when it holds a NUL (the system would silently cut it there).
std::optional<std::wstring> widePath(std::string_view path);

// The system's text for a Win32 error code, without the line break FormatMessageW ends it with.
std::string systemMessage(unsigned long code);

// "<op>: <system message>".
Error systemError(std::string_view op, unsigned long code);
// "<op>: status 0x…" for a failed BCrypt (NTSTATUS) call.
Error statusError(std::string_view op, long status);

// "<op> <path>: <system message>", the shape of every file-system error.
Error pathError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace klmr::platform::win32
