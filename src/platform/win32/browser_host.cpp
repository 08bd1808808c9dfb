// Browser mode on Windows: the page opens in the user's default browser and the main thread runs a
// message loop without a window, which dispatched actions and `end` reach through thread messages.
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>
#include <shlwapi.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dialogs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/win32/forward_page.h"
#include "platform/win32/internal.h"
#include "platform/window_host.h"

namespace klmr::platform {

namespace win32 {

namespace {

constexpr UINT kDispatchMessage = WM_APP + 1;
constexpr UINT kEndMessage = WM_APP + 2;

// The SID of the user this process runs as, in `buffer`.
Result<PSID> currentUser(std::vector<unsigned char>& buffer) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return systemError("OpenProcessToken", ::GetLastError());
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  buffer.resize(size);
  const BOOL ok = size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD code = ::GetLastError();
  ::CloseHandle(token);
  if (!ok) return systemError("GetTokenInformation", code);
  return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

// Full control for this user alone, inherited by what a folder holds; the parent's entries cut off.
class UserOnly {
 public:
  Error make() {
    auto sid = currentUser(sidBuffer_);
    if (!sid.ok()) return sid.error();
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(*sid);
    if (DWORD rc = ::SetEntriesInAclW(1, &access, nullptr, &acl_); rc != ERROR_SUCCESS) {
      return systemError("SetEntriesInAcl", rc);
    }
    if (!::InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&sd_, TRUE, acl_, FALSE) ||
        !::SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return systemError("SetSecurityDescriptorDacl", ::GetLastError());
    }
    return {};
  }
  ~UserOnly() {
    if (acl_ != nullptr) ::LocalFree(acl_);
  }

  // For a file or folder being created.
  SECURITY_ATTRIBUTES* attributes() {
    sa_ = {sizeof sa_, &sd_, FALSE};
    return &sa_;
  }

  // For one that exists: whatever it allowed before is replaced.
  Error apply(const std::wstring& path) {
    const DWORD rc = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, acl_, nullptr);
    return rc == ERROR_SUCCESS ? Error{} : systemError("SetNamedSecurityInfo", rc);
  }

 private:
  std::vector<unsigned char> sidBuffer_;
  PACL acl_ = nullptr;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES sa_{};
};

// Writes `bytes` to `path` through a file of its own beside it, created for this user alone, then moved
// over the old one: no moment where the content is readable by others.
Error writePrivate(const std::string& path, const std::string& bytes) {
  UserOnly security;
  if (Error e = security.make()) return e;
  const std::string tmp = path + "." + std::to_string(::GetCurrentProcessId()) + ".tmp";
  const auto wideTmp = widePath(tmp);
  const auto wideTarget = widePath(path);
  if (!wideTmp || !wideTarget) return pathError("open", tmp, ERROR_INVALID_NAME);
  const HANDLE h = ::CreateFileW(wideTmp->c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return pathError("open", tmp, ::GetLastError());
  DWORD written = 0;
  Error err;
  if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written != bytes.size()) {
    err = pathError("write", tmp, ::GetLastError());
  }
  ::CloseHandle(h);
  if (!err) err = win32::replaceFile(*wideTmp, *wideTarget, tmp);
  if (err) ::DeleteFileW(wideTmp->c_str());
  return err;
}

Result<std::string> forwardPagePath() {
  auto folder = forwardPageFolder();
  if (!folder.ok()) return folder.error();
  return *folder + "\\page.html";
}

}  // namespace

Result<std::string> forwardPageFolder() {
  const auto local = getEnv("LOCALAPPDATA");
  if (!local || local->empty()) return Error::New("launcher: no local application-data folder");
  const std::string folder = *local + "\\Kalmirova\\page";
  const auto wide = widePath(folder);
  if (!wide) return pathError("open", folder, ERROR_INVALID_NAME);
  UserOnly security;
  if (Error e = security.make()) return e;
  // Made for this user alone when missing; made so below again when it was there already.
  if (Error e = createDirectories(*local + "\\Kalmirova")) return e;
  if (!::CreateDirectoryW(wide->c_str(), security.attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    return pathError("mkdir", folder, ::GetLastError());
  }
  // A link here could lead the page somewhere others can read.
  const DWORD attrs = ::GetFileAttributesW(wide->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return pathError("stat", folder, ::GetLastError());
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Error::New("launcher: " + folder + " is not a plain folder");
  }
  if (Error e = security.apply(*wide)) return Error::WithContext(folder, e);
  return folder;
}

Result<std::string> writeForwardPage(const std::string& url) {
  auto path = forwardPagePath();
  if (!path.ok()) return path.error();
  if (Error e = writePrivate(*path, forwardPage(url))) return e;
  return *path;
}

void removeForwardPage(const std::string& content) {
  auto path = forwardPagePath();
  if (!path.ok()) return;
  auto text = readFile(*path);
  if (text.ok() && *text == content) (void)removeFile(*path);
}

// The page file in the default browser. Without a program for ".html" files (a Wine prefix made without
// its HTML engine has none) the browser registered for "http" gets the file instead.
Error openPage(const std::string& path) {
  const Error shell = openURL(path);
  if (!shell) return {};
  std::wstring command(4096, L'\0');
  DWORD size = static_cast<DWORD>(command.size());
  if (FAILED(::AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"http", L"open", command.data(), &size))) return shell;
  command.resize(size > 0 ? size - 1 : 0);
  // Our own path, which cannot hold a double quote, in place of the registered command's "%1".
  const std::wstring file = toWide(path);
  if (const auto at = command.find(L"%1"); at != std::wstring::npos) {
    command.replace(at, 2, file);
  } else {
    command += L" \"" + file + L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return shell;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return {};
}

namespace {

class BrowserWindow final : public WindowHost {
 public:
  BrowserWindow() : thread_(::GetCurrentThreadId()) {
    // Gives the thread its message queue now, so that messages posted before `run` are kept.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  }
  ~BrowserWindow() override { destroy(); }

  void* nativeHandle() override { return nullptr; }
  void setMinSize(int, int) override {}
  bool inBrowser() const override { return true; }

  void navigate(const std::string& url) override {
    auto path = writeForwardPage(url);
    Error err = path.ok() ? Error{} : path.error();
    if (path.ok()) {
      page_ = forwardPage(url);
      err = openPage(*path);
      if (!err) return;
    }
    // Neither the address nor its key goes anywhere else: the user is told where the page is.
    nativeMessageBox("Kalmirô",
                     "Không mở được trang launcher trong trình duyệt.\nThe launcher page could not be opened "
                     "in the browser.\n\n" + err.message() + (path.ok() ? "\n\n" + *path : std::string()),
                     kBoxWarning);
  }

  void run() override {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.hwnd == nullptr && msg.message == kEndMessage) return;
      if (msg.hwnd == nullptr && msg.message == kDispatchMessage) {
        runQueued();
        continue;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  void dispatch(std::function<void()> action) override {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(action));
    }
    ::PostThreadMessageW(thread_, kDispatchMessage, 0, 0);
  }

  void end() override { ::PostThreadMessageW(thread_, kEndMessage, 0, 0); }

  // The forwarding page goes with the page: nothing of this start's key stays on disk.
  void destroy() override {
    if (page_.empty()) return;
    removeForwardPage(page_);
    page_.clear();
  }

 private:
  void runQueued() {
    for (;;) {
      std::function<void()> action;
      {
        std::lock_guard lock(mu_);
        if (queue_.empty()) return;
        action = std::move(queue_.front());
        queue_.pop_front();
      }
      action();
    }
  }

  const DWORD thread_;
  std::string page_;  // the forwarding page as written; "" when none is ours
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;  // mu_
};

}  // namespace

}  // namespace win32

std::unique_ptr<WindowHost> createBrowserWindow(const WindowOptions&) {
  return std::make_unique<win32::BrowserWindow>();
}

bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace klmr::platform
