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

// Moves the file `from` over `to`, write-through. A file that another handle holds open refuses to be
// replaced for a moment: under Wine whenever it is open at all (even shared for delete), on Windows when a
// scanner or indexer opened it without that share. Such a refusal is tried again for about a second, so
// that a save is not lost to a reader passing by. Errors name `fromName`.
Error replaceFile(const std::wstring& from, const std::wstring& to, std::string_view fromName);

}  // namespace klmr::platform::win32
