#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/static_files.h"

#if !defined(_WIN32)
#include <zlib.h>
#endif

namespace klmr::http {
namespace {

const PageFile kFiles[] = {
    {"index.html", "<!doctype html>", "GZ-HTML"},
    {"assets/logo.webp", "RIFF....WEBP", {}},
};

Response get(const std::string& path, const Headers& headers, const std::string& method = "GET") {
  Request req;
  req.method = method;
  req.path = path;
  req.headers = headers;
  Response res;
  StaticFiles(kFiles).serve(req, res);
  return res;
}

TEST(StaticFiles, GzipFormGoesOnlyToClientsThatTakeIt) {
  const struct {
    Headers headers;
    bool gzip;
  } cases[] = {
      {{}, false},
      {{{"Accept-Encoding", "gzip, deflate, br"}}, true},
      {{{"accept-encoding", "GZIP"}}, true},
      {{{"Accept-Encoding", "x-gzip"}}, true},
      {{{"Accept-Encoding", "br, gzip;q=0.1"}}, true},
      {{{"Accept-Encoding", " gzip ; q=1.0 "}}, true},
      {{{"Accept-Encoding", "*"}}, true},
      {{{"Accept-Encoding", "deflate"}, {"Accept-Encoding", "gzip"}}, true},
      {{{"Accept-Encoding", ""}}, false},
      {{{"Accept-Encoding", "deflate, br"}}, false},
      {{{"Accept-Encoding", "identity"}}, false},
      {{{"Accept-Encoding", "gzip;q=0"}}, false},
      {{{"Accept-Encoding", "gzip; Q=0.000"}}, false},
      {{{"Accept-Encoding", "*;q=0"}}, false},
      {{{"Accept-Encoding", "gzip;q=0, *"}}, false},
      {{{"Accept-Encoding", "gzipped, agzip"}}, false},
      {{{"X-Accept-Encoding", "gzip"}}, false},
  };
  for (const auto& c : cases) {
    const std::string shown = c.headers.empty() ? "(none)" : c.headers.back().second;
    EXPECT_EQ(StaticFiles::acceptsGzip(c.headers), c.gzip) << shown;
    const Response res = get("/", c.headers);
    EXPECT_EQ(res.status, 200) << shown;
    EXPECT_EQ(res.body, c.gzip ? "GZ-HTML" : "<!doctype html>") << shown;
    EXPECT_EQ(res.header("Content-Encoding"), c.gzip ? "gzip" : "") << shown;
    // Both forms say the reply depends on the header, so no cache hands one to the other kind of client.
    EXPECT_EQ(res.header("Vary"), "Accept-Encoding") << shown;
    EXPECT_EQ(res.header("Content-Type"), "text/html; charset=utf-8") << shown;
  }
}

TEST(StaticFiles, FileWithoutGzipFormIsSentAsItIs) {
  for (const char* accept : {"gzip", "identity"}) {
    const Response res = get("/assets/logo.webp", {{"Accept-Encoding", accept}});
    EXPECT_EQ(res.body, "RIFF....WEBP") << accept;
    EXPECT_EQ(res.header("Content-Encoding"), "") << accept;
    EXPECT_EQ(res.header("Vary"), "") << accept;
  }
}

#if !defined(_WIN32)
std::string gunzip(std::string_view in) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "(inflateInit2 failed)";
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    char buf[16384];
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : "(broken gzip stream)";
}

// The built page: its script, stylesheet and document have gzip forms, each smaller and inflating to
// exactly the bytes a client without gzip gets.
TEST(StaticFiles, EmbeddedGzipFormsAreTheSameBytes) {
  std::vector<std::string> zipped;
  for (const PageFile& f : pageFiles()) {
    if (f.gzip.empty()) continue;
    zipped.emplace_back(f.path);
    EXPECT_LT(f.gzip.size(), f.data.size()) << f.path;
    EXPECT_TRUE(gunzip(f.gzip) == f.data) << f.path;
  }
  const auto has = [&](std::string_view ext) {
    for (const auto& p : zipped) {
      if (p.ends_with(ext)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("index.html"));
  EXPECT_TRUE(has(".js"));
  EXPECT_TRUE(has(".css"));
}
#endif

}  // namespace
}  // namespace klmr::http
