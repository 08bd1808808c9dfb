#include "platform/discord_pipe.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/win32/internal.h"

namespace klmr::platform {

namespace {

// A pipe opened as a file. Reads wait through PeekNamedPipe so that a silent peer cannot hold the
// presence runner past its time limit; a message longer than the buffer arrives as ERROR_MORE_DATA,
// which delivers the bytes read so far.
class NamedPipe final : public DiscordPipe {
 public:
  explicit NamedPipe(HANDLE h) : h_(h) {}
  ~NamedPipe() override { CloseHandle(h_); }

  Error readExact(char* buf, std::size_t n, std::chrono::milliseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t got = 0;
    while (got < n) {
      DWORD available = 0;
      if (!PeekNamedPipe(h_, nullptr, 0, nullptr, &available, nullptr)) {
        return win32::systemError("PeekNamedPipe", GetLastError());
      }
      if (available == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return Error::New("discord ipc: no reply in time");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - got, available));
      DWORD read = 0;
      if (!ReadFile(h_, buf + got, want, &read, nullptr) && GetLastError() != ERROR_MORE_DATA) {
        return win32::systemError("ReadFile", GetLastError());
      }
      got += read;
    }
    return {};
  }

  bool alive() override { return PeekNamedPipe(h_, nullptr, 0, nullptr, nullptr, nullptr) != 0; }

  Error write(std::string_view bytes) override {
    DWORD written = 0;
    if (!WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return win32::systemError("WriteFile", GetLastError());
    }
    if (written != bytes.size()) return Error::New("discord ipc: short write");
    return {};
  }

 private:
  HANDLE h_;
};

}  // namespace

std::string discordPipeName(int index) { return "\\\\.\\pipe\\discord-ipc-" + std::to_string(index); }

Result<std::unique_ptr<DiscordPipe>> openDiscordPipe(int index) {
  const std::wstring name = win32::toWide(discordPipeName(index));
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win32::systemError("open " + discordPipeName(index), GetLastError());
  return std::unique_ptr<DiscordPipe>(std::make_unique<NamedPipe>(h));
}

}  // namespace klmr::platform
