// Browser mode on Windows: the page opens in the user's default browser and the main thread runs a
// message loop without a window, which dispatched actions and `end` reach through thread messages.
#include <windows.h>
// after windows.h, which they need
#include <aclapi.h>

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

// Full control for this user alone, inherited by what the folder holds; the parent's entries are cut off.
Error restrictToUser(const std::wstring& folder) {
  std::vector<unsigned char> buffer;
  auto sid = currentUser(buffer);
  if (!sid.ok()) return sid.error();
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = GENERIC_ALL;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  access.Trustee.ptstrName = static_cast<LPWSTR>(*sid);
  PACL acl = nullptr;
  if (DWORD rc = ::SetEntriesInAclW(1, &access, nullptr, &acl); rc != ERROR_SUCCESS) {
    return systemError("SetEntriesInAcl", rc);
  }
  const DWORD rc = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                           nullptr, nullptr, acl, nullptr);
  ::LocalFree(acl);
  return rc == ERROR_SUCCESS ? Error{} : systemError("SetNamedSecurityInfo", rc);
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
  if (Error e = createDirectories(folder)) return e;
  // A link here could lead the page somewhere others can read.
  const DWORD attrs = ::GetFileAttributesW(wide->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return pathError("stat", folder, ::GetLastError());
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Error::New("launcher: " + folder + " is not a plain folder");
  }
  if (Error e = restrictToUser(*wide)) return Error::WithContext(folder, e);
  return folder;
}

Result<std::string> writeForwardPage(const std::string& url) {
  auto path = forwardPagePath();
  if (!path.ok()) return path.error();
  // Written inside the restricted folder, the file takes its access list from it.
  if (Error e = writeFileAtomic(*path, forwardPage(url))) return e;
  return *path;
}

void removeForwardPage(const std::string& content) {
  auto path = forwardPagePath();
  if (!path.ok()) return;
  auto text = readFile(*path);
  if (text.ok() && *text == content) (void)removeFile(*path);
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
      err = openURL(*path);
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
