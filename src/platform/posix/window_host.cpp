#include "platform/window_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>

#include "platform/files.h"
#include "platform/env.h"
#include "platform/posix/internal.h"

namespace klmr::platform {

namespace {

// Written by the signal handler; the loop reads it through the same pipe as dispatched actions.
std::atomic<int> signalPipe{-1};

void onSignal(int) {
  const int fd = signalPipe.load();
  if (fd >= 0) {
    const char c = 's';
    [[maybe_unused]] ssize_t n = ::write(fd, &c, 1);
  }
}

// How long the browser opener is given to fail (xdg-open without a desktop gives up at once); one
// still running then is taken for a browser that opened the page.
constexpr std::chrono::milliseconds kOpenerWait{2000};

// The page opens in the user's browser; the loop runs dispatched actions on the calling thread.
class BrowserHost final : public WindowHost {
 public:
  // The stop signals are caught from here on, not only once the loop runs: a SIGTERM that comes while
  // the page is being opened would otherwise end the launcher without its shutdown.
  explicit BrowserHost(std::string hint) : hint_(std::move(hint)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
      pipe_[0] = pipe_[1] = -1;
      return;
    }
    signalPipe.store(pipe_[1]);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &oldInt_);
    ::sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~BrowserHost() override {
    if (ok()) {
      ::sigaction(SIGINT, &oldInt_, nullptr);
      ::sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    int expected = pipe_[1];
    signalPipe.compare_exchange_strong(expected, -1);
    for (int fd : pipe_) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool ok() const { return pipe_[0] >= 0; }
  void* nativeHandle() override { return nullptr; }
  void setMinSize(int, int) override {}

  void navigate(const std::string& url) override {
    auto page = posix::writeForwardPage(url);
    if (page.ok()) written_ = forwardPage(url);
    if (!page.ok()) {
      // Without the forwarding page the address itself is the way in (typed into a browser, it stays
      // out of the process list).
      std::cerr << "Kalmirô: " << url << std::endl;
      return;
    }
    if (Error e = posix::spawnWatched(posix::browserCommand(*page), kOpenerWait)) {
      // The forwarding page's path, not the address: the key stays out of any command line.
      std::cerr << "Kalmirô: no browser could open the page (" << e.message() << ").\n"
                << "Kalmirô: open this file in a browser: " << posix::forwardPagePath() << "\n";
      if (!hint_.empty()) std::cerr << "Kalmirô: " << hint_ << "\n";
      std::cerr << std::flush;
    }
  }

  void run() override {
    for (;;) {
      pollfd pfd{pipe_[0], POLLIN, 0};
      if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) return;
      char buf[64];
      bool stop = false;
      ssize_t n;
      while ((n = ::read(pipe_[0], buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) stop = stop || buf[i] == 's';
      }
      if (stop) return;
      for (;;) {
        std::function<void()> action;
        {
          std::lock_guard lock(mu_);
          if (queue_.empty()) break;
          action = std::move(queue_.front());
          queue_.pop_front();
        }
        action();
      }
      std::lock_guard lock(mu_);
      if (ended_) {
        ended_ = false;
        return;
      }
    }
  }

  void dispatch(std::function<void()> action) override {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(action));
    }
    wake('d');
  }

  void end() override {
    {
      std::lock_guard lock(mu_);
      ended_ = true;
    }
    wake('d');
  }

  // The forwarding page goes too, unless a launcher started since has written its own.
  void destroy() override {
    end();
    if (written_.empty()) return;
    const std::string path = posix::forwardPagePath();
    if (auto text = readFile(path); text.ok() && *text == written_) (void)removeFile(path);
    written_.clear();
  }
  bool inBrowser() const override { return true; }

 private:
  void wake(char c) {
    if (pipe_[1] >= 0) [[maybe_unused]] ssize_t n = ::write(pipe_[1], &c, 1);
  }

  const std::string hint_;
  std::string written_;  // the forwarding page as this launcher wrote it
  int pipe_[2] = {-1, -1};
  struct sigaction oldInt_ {}, oldTerm_ {};
  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool ended_ = false;
};

}  // namespace

bool webview2Installed() { return true; }

std::string pageEngineVersion() {
  const auto browser = getEnv("BROWSER");
  return "browser (" + (browser && !browser->empty() ? *browser : std::string("xdg-open")) + ")";
}

std::unique_ptr<WindowHost> createWindow(const WindowOptions& options) {
  auto host = std::make_unique<BrowserHost>(options.openHint);
  if (!host->ok()) return nullptr;
  return host;
}

std::unique_ptr<WindowHost> createBrowserWindow(const WindowOptions& options) { return createWindow(options); }

bool underWine() { return false; }

}  // namespace klmr::platform
