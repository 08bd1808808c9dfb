#include "platform/process.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

// The program name as the C runtime reads the first word: up to the closing quote, backslashes taken
// literally, so it is only quoted, never escaped (a Windows path holds no quote anyway).
std::wstring quoteProgram(const std::wstring& path) {
  if (!path.empty() && path.find_first_of(L" \t") == std::wstring::npos) return path;
  return L"\"" + path + L"\"";
}

// One argument under the C runtime's rules: quoted only when it must be; inside quotes, backslashes are
// literal unless they precede a quote, so those (and the ones before the closing quote) are doubled.
std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// The handle stays open for the object's life, so the process id cannot be reused meanwhile and
// terminate() can never reach another process.
class Win32Process final : public Process {
 public:
  Win32Process(HANDLE process, DWORD pid) : handle_(process), pid_(pid) {}
  ~Win32Process() override { ::CloseHandle(handle_); }

  int pid() const override { return static_cast<int>(pid_); }

  Result<int> wait() override {
    if (::WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) {
      return win32::systemError("WaitForSingleObject", ::GetLastError());
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(handle_, &code))
      return win32::systemError("GetExitCodeProcess", ::GetLastError());
    return static_cast<int>(code);
  }

  Result<std::int64_t> startTime() const override {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(handle_, &created, &exited, &kernel, &user))
      return win32::systemError("GetProcessTimes", ::GetLastError());
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                                     created.dwLowDateTime);
  }

  Error terminate() override {
    if (::TerminateProcess(handle_, 1)) return {};
    const DWORD err = ::GetLastError();
    // An ended process refuses (access denied): nothing left to do.
    if (::WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) return {};
    return win32::systemError("TerminateProcess", err);
  }

 private:
  const HANDLE handle_;
  const DWORD pid_;
};

}  // namespace

Result<OpenedProcess> openProcess(std::int64_t pid) {
  if (pid <= 0 || pid > static_cast<std::int64_t>(MAXDWORD))
    return win32::pathError("OpenProcess", std::to_string(pid), ERROR_INVALID_PARAMETER);
  const DWORD id = static_cast<DWORD>(pid);
  // Enough to wait for it, read its times and name, and end it; nothing more is asked for.
  const HANDLE h = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
  if (h == nullptr) return win32::pathError("OpenProcess", std::to_string(pid), ::GetLastError());
  // From here the handle keeps the id from being reused; the process itself may already have ended.
  auto proc = std::make_unique<Win32Process>(h, id);
  if (::WaitForSingleObject(h, 0) == WAIT_OBJECT_0)
    return win32::pathError("OpenProcess", std::to_string(pid), ERROR_INVALID_PARAMETER);
  auto started = proc->startTime();
  if (!started.ok()) return started.error();
  std::wstring image(32768, L'\0');
  DWORD size = static_cast<DWORD>(image.size());
  if (!::QueryFullProcessImageNameW(h, 0, image.data(), &size))
    return win32::systemError("QueryFullProcessImageNameW", ::GetLastError());
  image.resize(size);
  return OpenedProcess{std::move(proc), *started, win32::toUTF8(image)};
}

Result<std::unique_ptr<Process>> startProcess(const std::string& program, const std::string& argument,
                                              const std::string& workDir) {
  const auto wideProgram = win32::widePath(program);
  if (!wideProgram) return win32::pathError("CreateProcess", program, ERROR_INVALID_NAME);
  const auto wideDir = win32::widePath(workDir);
  if (!wideDir) return win32::pathError("CreateProcess", workDir, ERROR_INVALID_NAME);
  if (argument.find('\0') != std::string::npos)
    return win32::systemError("CreateProcess", ERROR_INVALID_PARAMETER);

  const std::wstring commandLine = quoteProgram(*wideProgram) + L" " + quoteArgument(win32::toWide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  const auto create = [&] {
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = commandLine;
    return ::CreateProcessW(wideProgram->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            wideDir->empty() ? nullptr : wideDir->c_str(), &startup, &info) != FALSE;
  };
  bool created = create();
  // Wine reports a new process that died while it was being set up as an internal error (seen now and
  // then on a busy machine, about one start in a thousand); nothing of it is left, so it is started
  // once more. A start that fails for good is reported 200 ms later.
  if (!created && ::GetLastError() == ERROR_INTERNAL_ERROR) {
    ::Sleep(200);
    created = create();
  }
  if (!created) {
    const DWORD err = ::GetLastError();
    // A bad working folder has an error code of its own, but the message should name the folder.
    if (!wideDir->empty()) {
      const DWORD attrs = ::GetFileAttributesW(wideDir->c_str());
      if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return win32::pathError("CreateProcess", workDir, err);
      }
    }
    return win32::pathError("CreateProcess", program, err);
  }
  ::CloseHandle(info.hThread);
  return std::unique_ptr<Process>(std::make_unique<Win32Process>(info.hProcess, info.dwProcessId));
}

void exitNow(int code) {
  std::fflush(nullptr);
  // Unlike exit(), this ends the other threads before anything is torn down, and skips the static
  // destructors, which would otherwise run while exit waiters and the presence runner still work.
  ::ExitProcess(static_cast<UINT>(code));
}

}  // namespace klmr::platform
