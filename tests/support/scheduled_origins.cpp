#include "scheduled_origins.h"

#include <random>
#include <sstream>

namespace klmr::test {

namespace {

using std::chrono::milliseconds;

std::uint64_t below(std::mt19937_64& rng, std::uint64_t n) {
  return rng() % n;
}

Step drawStep(std::mt19937_64& rng) {
  // Weighted so that answers and the common failures come up often.
  static const Fault kFaults[] = {Fault::Answer, Fault::Answer,      Fault::Answer,      Fault::Refuse,
                                  Fault::Refuse, Fault::ServerError, Fault::ServerError, Fault::NotFound,
                                  Fault::Hang,   Fault::Drop,        Fault::CutBody,     Fault::SlowBody};
  Step s;
  s.fault = kFaults[below(rng, std::size(kFaults))];
  // Mostly quick; now and then slower than an attempt may take.
  const std::uint64_t longest = below(rng, 5) == 0 ? 15000 : 3000;
  s.delay = milliseconds(below(rng, longest + 1));
  if (s.fault == Fault::SlowBody) s.body = milliseconds(below(rng, 20001));
  return s;
}

std::string pathOf(const std::string& url, const std::string& origin) {
  std::string rest = url.substr(origin.size());
  return rest.substr(0, rest.find('?'));
}

}  // namespace

const char* faultName(Fault f) {
  switch (f) {
    case Fault::Answer:
      return "answer";
    case Fault::Refuse:
      return "refuse";
    case Fault::ServerError:
      return "5xx";
    case Fault::NotFound:
      return "404";
    case Fault::Hang:
      return "hang";
    case Fault::Drop:
      return "drop";
    case Fault::CutBody:
      return "cut";
    case Fault::SlowBody:
      return "slow";
  }
  return "?";
}

Schedule drawSchedule(std::uint64_t seed, std::size_t callKinds) {
  std::mt19937_64 rng(seed);
  Schedule s;
  s.seed = seed;
  for (auto& steps : s.origins) {
    // A third of the origins keep doing one thing (down, broken, hanging, fine); the rest vary.
    const bool steady = below(rng, 3) == 0;
    const Step first = drawStep(rng);
    for (std::size_t i = 0; i < kStepsPerOrigin; ++i)
      steps.push_back(steady || i == 0 ? first : drawStep(rng));
  }
  const std::size_t calls = 1 + below(rng, 4);
  for (std::size_t i = 0; i < calls; ++i) s.calls.push_back(below(rng, callKinds));
  return s;
}

std::string describe(const Schedule& s, const std::vector<std::string>& callNames) {
  std::ostringstream out;
  out << "seed " << s.seed << " (replay: KLMR_FAILOVER_SEED=" << s.seed << ")\n";
  const char* names[] = {"primary", "fallback 1", "fallback 2"};
  for (std::size_t o = 0; o < s.origins.size(); ++o) {
    out << "  " << names[o] << ":";
    for (const Step& st : s.origins[o]) {
      out << " " << faultName(st.fault) << "/" << st.delay.count();
      if (st.fault == Fault::SlowBody) out << "+" << st.body.count();
    }
    out << "\n";
  }
  out << "  calls:";
  for (std::size_t c : s.calls) out << " " << callNames[c];
  return out.str();
}

ScheduledOrigins::ScheduledOrigins(const Schedule& schedule, std::array<std::string, 3> origins,
                                   GoodReply good)
    : schedule_(schedule), origins_(std::move(origins)), good_(std::move(good)) {}

Result<platform::HttpAnswer> ScheduledOrigins::send(const Context& ctx, const platform::HttpRequest& req,
                                                    std::atomic<bool>& sent) {
  Attempt a;
  a.url = req.url;
  a.body = req.body.value_or("");
  a.start = ctx.now();
  for (std::size_t o = 0; o < origins_.size(); ++o) {
    if (req.url.rfind(origins_[o], 0) == 0) a.origin = static_cast<int>(o);
  }
  const int number = static_cast<int>(attempts_.size()) + 1;
  Result<platform::HttpAnswer> result = Error::New("no such host #" + std::to_string(number));
  if (a.origin >= 0) {
    const auto& steps = schedule_.origins[static_cast<std::size_t>(a.origin)];
    std::size_t& i = next_[static_cast<std::size_t>(a.origin)];
    const Step step = steps[std::min(i, steps.size() - 1)];
    ++i;
    result = play(ctx, step, pathOf(req.url, origins_[static_cast<std::size_t>(a.origin)]), number, sent);
  }
  if (result.ok() && result->body.size() > req.sizeLimit) result->body.resize(req.sizeLimit);
  a.end = ctx.now();
  a.sent = sent.load();
  if (result.ok()) {
    a.status = result->status;
    if (result->readError) a.err = result->readError.message();
  } else {
    a.err = result.error().message();
  }
  attempts_.push_back(std::move(a));
  return result;
}

Result<platform::HttpAnswer> ScheduledOrigins::play(const Context& ctx, const Step& step,
                                                    const std::string& path, int number,
                                                    std::atomic<bool>& sent) {
  const std::string tag = " #" + std::to_string(number);
  if (step.fault == Fault::Refuse) {
    if (!ctx.sleep(step.delay)) return ctx.err();
    return Error::New("connection refused" + tag);
  }
  // Every other origin reads the whole request first.
  sent = true;
  if (step.fault == Fault::Hang) {
    ctx.wait();
    return ctx.err();
  }
  if (!ctx.sleep(step.delay)) return ctx.err();
  platform::HttpAnswer a;
  switch (step.fault) {
    case Fault::Drop:
      return Error::New("connection reset" + tag);
    case Fault::ServerError:
      a.status = 500 + number;
      a.body = "busy" + tag;
      return a;
    case Fault::NotFound:
      a.status = 404;
      a.body = R"({"ok":false,"error":"missing)" + tag + R"("})";
      return a;
    case Fault::CutBody: {
      const std::string good = good_(path, number);
      a.status = 200;
      a.body = good.substr(0, good.size() / 2);
      a.readError = Error::New("transfer closed early" + tag);
      return a;
    }
    case Fault::SlowBody: {
      const std::string good = good_(path, number);
      a.status = 200;
      if (!ctx.sleep(step.body)) {
        a.body = good.substr(0, good.size() / 2);
        a.readError = ctx.err();
        return a;
      }
      a.body = good;
      return a;
    }
    default:
      a.status = 200;
      a.body = good_(path, number);
      return a;
  }
}

std::shared_ptr<platform::HttpClient> ScheduledOrigins::withOverall(std::chrono::milliseconds) const {
  struct Forward final : platform::HttpClient {
    explicit Forward(ScheduledOrigins* o) : origins(o) {}
    Result<platform::HttpAnswer> send(const Context& c, const platform::HttpRequest& r,
                                      std::atomic<bool>& s) override {
      return origins->send(c, r, s);
    }
    std::shared_ptr<platform::HttpClient> withOverall(std::chrono::milliseconds o) const override {
      return origins->withOverall(o);
    }
    ScheduledOrigins* origins;
  };
  return std::make_shared<Forward>(const_cast<ScheduledOrigins*>(this));
}

}  // namespace klmr::test
