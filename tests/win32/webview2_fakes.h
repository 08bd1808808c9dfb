// Working fakes of the WebView2 runtime's objects: the window host tests drive them directly, and the
// stand-in loader DLL serves them to the launcher itself. One runtime at a time, found through
// `runtime`; completions arrive through the message loop, as the real runtime's do.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/internal.h"
#include "webview2_stubs.h"

namespace klmr::test {

// COM identity and reference counting for a fake; its owner keeps it alive, so the count shows exactly
// the references the host still holds.
template <class Stub, class Iface>
class Counted : public Stub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid())) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }

  long refs = 0;

 private:
  static const IID& iid();
};

template <>
inline const IID& Counted<ICoreWebView2EnvironmentStub, ICoreWebView2Environment>::iid() {
  return IID_ICoreWebView2Environment;
}
template <>
inline const IID& Counted<ICoreWebView2ControllerStub, ICoreWebView2Controller>::iid() {
  return IID_ICoreWebView2Controller;
}
template <>
inline const IID& Counted<ICoreWebView2Stub, ICoreWebView2>::iid() {
  return IID_ICoreWebView2;
}
template <>
inline const IID& Counted<ICoreWebView2SettingsStub, ICoreWebView2Settings>::iid() {
  return IID_ICoreWebView2Settings;
}
template <>
inline const IID&
Counted<ICoreWebView2NewWindowRequestedEventArgsStub, ICoreWebView2NewWindowRequestedEventArgs>::iid() {
  return IID_ICoreWebView2NewWindowRequestedEventArgs;
}
template <>
inline const IID&
Counted<ICoreWebView2NavigationStartingEventArgsStub, ICoreWebView2NavigationStartingEventArgs>::iid() {
  return IID_ICoreWebView2NavigationStartingEventArgs;
}

inline LPWSTR coText(const std::wstring& w) {
  auto* p = static_cast<LPWSTR>(::CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  if (p != nullptr) std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  return p;
}
inline LPWSTR coText(const std::string& utf8) { return coText(platform::win32::toWide(utf8)); }

struct FakeSettings : Counted<ICoreWebView2SettingsStub, ICoreWebView2Settings> {
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    contextMenus = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    devTools = v;
    return S_OK;
  }
  int contextMenus = -1;  // -1: never set
  int devTools = -1;
};

struct FakeWebView : Counted<ICoreWebView2Stub, ICoreWebView2> {
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    settings.AddRef();
    *out = &settings;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigated.push_back(platform::win32::toUTF8(uri));
    if (onNavigate) onNavigate(navigated.back());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    h->AddRef();
    newWindow = h;
    token->value = 11;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override {
    if (token.value == 11 && newWindow != nullptr) {
      newWindow->Release();
      newWindow = nullptr;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    h->AddRef();
    navigation = h;
    token->value = 22;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override {
    if (token.value == 22 && navigation != nullptr) {
      navigation->Release();
      navigation = nullptr;
    }
    return S_OK;
  }

  FakeSettings settings;
  std::vector<std::string> navigated;
  std::function<void(const std::string&)> onNavigate;
  ICoreWebView2NewWindowRequestedEventHandler* newWindow = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
};

struct FakeController : Counted<ICoreWebView2ControllerStub, ICoreWebView2Controller> {
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    webview.AddRef();
    *out = &webview;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    bounds = r;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    visible = v;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focusMoves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    ++closed;
    return S_OK;
  }

  FakeWebView webview;
  RECT bounds{-1, -1, -1, -1};
  BOOL visible = FALSE;
  int focusMoves = 0;
  int closed = 0;
};

struct FakeEnvironment : Counted<ICoreWebView2EnvironmentStub, ICoreWebView2Environment> {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
};

// What the fake runtime does, and what the host asked of it.
struct FakeRuntime;
inline FakeRuntime* runtime = nullptr;

struct FakeRuntime {
  FakeRuntime() { runtime = this; }
  ~FakeRuntime() { runtime = nullptr; }
  FakeRuntime(const FakeRuntime&) = delete;
  FakeRuntime& operator=(const FakeRuntime&) = delete;

  HRESULT factoryResult = S_OK;
  HRESULT environmentResult = S_OK;
  HRESULT controllerResult = S_OK;

  std::wstring userDataFolder;
  HWND parent = nullptr;
  FakeEnvironment environment;
  FakeController controller;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentDone = nullptr;
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* controllerDone = nullptr;
};

inline void CALLBACK completeEnvironment(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto* done = std::exchange(runtime->environmentDone, nullptr);
  if (done == nullptr) return;
  done->Invoke(runtime->environmentResult,
               SUCCEEDED(runtime->environmentResult) ? &runtime->environment : nullptr);
  done->Release();
}

inline void CALLBACK completeController(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto* done = std::exchange(runtime->controllerDone, nullptr);
  if (done == nullptr) return;
  done->Invoke(runtime->controllerResult,
               SUCCEEDED(runtime->controllerResult) ? &runtime->controller : nullptr);
  done->Release();
}

inline HRESULT STDMETHODCALLTYPE FakeEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  runtime->parent = parent;
  done->AddRef();
  runtime->controllerDone = done;
  ::SetTimer(nullptr, 0, 0, &completeController);
  return S_OK;
}

// The loader's CreateCoreWebView2EnvironmentWithOptions, answered by the current fake runtime.
inline HRESULT STDAPICALLTYPE
fakeCreateEnvironment(PCWSTR, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions*,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  runtime->userDataFolder = userDataFolder != nullptr ? userDataFolder : L"";
  if (FAILED(runtime->factoryResult)) return runtime->factoryResult;
  done->AddRef();
  runtime->environmentDone = done;
  ::SetTimer(nullptr, 0, 0, &completeEnvironment);
  return S_OK;
}

}  // namespace klmr::test
