#include "platform/log_file.h"

#include "platform/files.h"

namespace klmr::platform {

LogFile::LogFile(std::string dir, LogFileLimits limits)
    : path_(joinPath(dir, kLogFileName)), oldPath_(joinPath(dir, kOldLogFileName)), limits_(limits) {
  (void)createDirectories(dir);
  writer_ = std::thread([this] { writerLoop(); });
}

LogFile::~LogFile() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

void LogFile::add(log::Level level, log::Area area, std::string_view text) {
  auto at = std::chrono::system_clock::now();
  {
    std::lock_guard lock(mu_);
    ++added_;
    if (queue_.size() < limits_.queuedLines) {
      queue_.push_back({at, level, area, std::string(text)});
    } else {
      ++dropped_;  // still woken: the count is a line of its own
    }
  }
  wake_.notify_one();
}

void LogFile::flush() {
  std::unique_lock lock(mu_);
  const std::uint64_t target = added_;
  written_.wait(lock, [&] { return done_ >= target; });
}

void LogFile::writerLoop() {
  if (auto size = appendFile(path_, ""); size.ok()) size_ = *size;
  std::unique_lock lock(mu_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty() || dropped_ > 0; });
    if (queue_.empty() && dropped_ == 0) break;  // stopping with nothing left
    std::deque<Entry> batch;
    batch.swap(queue_);
    const std::uint64_t dropped = dropped_;
    dropped_ = 0;
    const std::uint64_t upTo = added_;
    lock.unlock();
    writeBatch(batch, dropped);
    lock.lock();
    done_ = upTo;
    written_.notify_all();
  }
}

void LogFile::writeBatch(const std::deque<Entry>& batch, std::uint64_t dropped) {
  std::string pending;
  const auto put = [&](std::string line) {
    if (size_ + pending.size() + line.size() > limits_.fileBytes && size_ + pending.size() > 0) {
      append(pending);
      rotate();
    }
    pending += line;
  };
  if (dropped > 0) {
    put(log::formatLine(std::chrono::system_clock::now(), log::Level::Warn, log::Area::Launcher,
                        std::to_string(dropped) + " lines dropped: the log could not keep up"));
  }
  for (const Entry& e : batch) put(log::formatLine(e.at, e.level, e.area, e.text));
  append(pending);
}

void LogFile::append(std::string& pending) {
  if (pending.empty()) return;
  // A line that cannot be written is lost; the launcher goes on without its log.
  if (auto size = appendFile(path_, pending); size.ok()) size_ = *size;
  pending.clear();
}

void LogFile::rotate() {
  (void)removeFile(oldPath_);
  if (renameFile(path_, oldPath_)) (void)removeFile(path_);  // never grow past the bound
  size_ = 0;
}

std::vector<std::string> lastLogLines(const std::string& dir, std::size_t count) {
  std::string text;
  for (const char* name : {kOldLogFileName, kLogFileName}) {
    if (auto part = readFile(joinPath(dir, name)); part.ok()) {
      text += *part;
      if (!text.empty() && text.back() != '\n') text += '\n';
    }
  }
  std::vector<std::string> lines;
  std::size_t end = text.size();  // just past a line's '\n'
  while (end > 0 && lines.size() < count) {
    const std::size_t lineEnd = end - 1;
    const std::size_t before = lineEnd == 0 ? std::string::npos : text.rfind('\n', lineEnd - 1);
    const std::size_t from = before == std::string::npos ? 0 : before + 1;
    lines.push_back(text.substr(from, lineEnd - from));
    end = from;
  }
  return {lines.rbegin(), lines.rend()};
}

}  // namespace klmr::platform
