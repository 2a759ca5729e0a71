// The HTTP side over real loopback TCP with the library's own client: only GET and HEAD are
// answered, a token is asked for when one is set, the start is refused where the options are
// unsafe, the headers keep the pages to themselves, and an event stream follows what is
// published.

#include "serve/HttpServer.h"
#include "serve/ServeCommandLine.h"

#include <httplib.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace telmon::serve {
namespace {

const std::string kToken = "0123456789abcdef-token";

SiteSnapshot OneDahs(const std::string& tone) {
  SiteSnapshot site;
  DahsSnapshot d;
  d.dahsId = 1;
  d.title = "DAHS 1";
  d.linkUp = true;
  d.linkText = "Connected";
  d.devices = {{"ID", "Name"}, {{"4K", {{"4", tone}, {"Analyzer", tone}}}}};
  site.dahs.push_back(d);
  return site;
}

class ServeHttp : public ::testing::Test {
 protected:
  void Start(const std::string& token, WatchListLookup lists = {}) {
    ServerOptions options;
    options.port = 0;
    options.token = token;
    options.heartbeat = std::chrono::milliseconds(200);
    options.maxStreams = 4;
    hub_.Publish(OneDahs(""));
    server_ = std::make_unique<HttpServer>(options, hub_, watches_, ParseWatchIds);
    server_->SetWatchLists(std::move(lists));
    std::string error;
    ASSERT_TRUE(server_->Bind(&error)) << error;
    server_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    client_->set_read_timeout(5, 0);
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
    }
  }

  SnapshotHub hub_;
  WatchRegistry watches_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServeHttp, EveryMethodButGetAndHeadAnswers405) {
  Start(kToken);  // before the token is looked at
  for (const char* path : {"/", "/dahs/1/devices", "/metrics", "/events?page=%2F", "/nowhere"}) {
    SCOPED_TRACE(path);
    std::vector<httplib::Result> results;
    results.push_back(client_->Post(path, "x=1", "application/x-www-form-urlencoded"));
    results.push_back(client_->Put(path, "x", "text/plain"));
    results.push_back(client_->Delete(path));
    results.push_back(client_->Patch(path, "x", "text/plain"));
    results.push_back(client_->Options(path));
    for (auto& r : results) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 405);
      EXPECT_EQ(r->get_header_value("Allow"), "GET, HEAD");
    }
  }
}

TEST_F(ServeHttp, WithoutTheTokenEveryPageAnswers401) {
  Start(kToken);
  for (const char* path : {"/", "/dahs/1/devices", "/metrics", "/app.js", "/events?page=%2F"}) {
    SCOPED_TRACE(path);
    auto r = client_->Get(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->body.find("Analyzer"), std::string::npos);
    auto wrong = client_->Get(path, {{"Authorization", "Bearer " + kToken + "x"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    auto cookie = client_->Get(path, {{"Cookie", "telmon_token=wrong-token-wrong-x"}});
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->status, 401);
  }
  auto bearer = client_->Get("/dahs/1/devices", {{"Authorization", "Bearer " + kToken}});
  ASSERT_TRUE(bearer);
  EXPECT_EQ(bearer->status, 200);
  EXPECT_NE(bearer->body.find("Analyzer"), std::string::npos);
}

TEST_F(ServeHttp, ATokenInTheAddressBecomesAStrictCookieOnce) {
  Start(kToken);
  auto r = client_->Get("/dahs/1/devices?token=" + kToken);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 303);
  EXPECT_EQ(r->get_header_value("Location"), "/dahs/1/devices");
  EXPECT_EQ(r->get_header_value("Set-Cookie"),
            "telmon_token=" + kToken + "; Path=/; HttpOnly; Secure; SameSite=Strict");
  // The rest of the address stays.
  auto watch = client_->Get("/dahs/1/watch?ids=1216%2C1217&token=" + kToken);
  ASSERT_TRUE(watch);
  // (The library's client hands Location over decoded.)
  EXPECT_EQ(watch->get_header_value("Location"), "/dahs/1/watch?ids=1216,1217");
  auto page = client_->Get("/dahs/1/devices", {{"Cookie", "a=b; telmon_token=" + kToken}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  auto wrong = client_->Get("/?token=nope");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
}

TEST_F(ServeHttp, PagesKeepToTheirOwnScriptAndOrigin) {
  Start("");
  auto r = client_->Get("/", {{"Origin", "http://elsewhere.example"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Security-Policy"),
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
            "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'");
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));
  // A name pointed at this computer from elsewhere gets nothing.
  auto rebound = client_->Get("/metrics", {{"Host", "attacker.example:8080"}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  EXPECT_EQ(rebound->body.find("telmon_"), std::string::npos);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  auto head = client_->Head("/dahs/1/devices");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());
  // HEAD of an event stream answers at once and holds no stream open.
  auto headStream = client_->Head("/events?page=%2F");
  ASSERT_TRUE(headStream);
  EXPECT_EQ(headStream->status, 200);
  EXPECT_EQ(headStream->get_header_value("Content-Type"), "text/event-stream");
  EXPECT_EQ(server_->OpenStreams(), 0);
  auto script = client_->Get("/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, kScript);
  auto missing = client_->Get("/dahs/5/devices");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto metrics = client_->Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_NE(metrics->body.find("telmon_link_up{dahs=\"1\"} 1\n"), std::string::npos);
}

TEST_F(ServeHttp, AWatchPageAsksTheQtSideForItsChannels) {
  Start("", [](const std::string& name) -> std::optional<std::string> {
    if (name == "U1 gases") {
      return "1300,1216";
    }
    return std::nullopt;
  });
  auto r = client_->Get("/dahs/1/watch?ids=1216-1218");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(watches_.Wanted(1, WatchRegistry::Clock::now() - std::chrono::seconds(30)),
            (std::vector<std::int32_t>{1216, 1217, 1218}));
  auto bad = client_->Get("/dahs/2/watch?ids=5x");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(watches_.Wanted(2, WatchRegistry::Clock::now() - std::chrono::seconds(30)).empty());
  // By a saved list's name: its channels, and a stream that keeps to them.
  auto saved = client_->Get("/dahs/1/watch?list=U1%20gases");
  ASSERT_TRUE(saved);
  EXPECT_EQ(watches_.Wanted(1, WatchRegistry::Clock::now() - std::chrono::seconds(30)),
            (std::vector<std::int32_t>{1216, 1217, 1218, 1300}));
  EXPECT_NE(
      saved->body.find("data-stream=\"/events?page=%2Fdahs%2F1%2Fwatch&amp;ids=1300%2C1216\""),
      std::string::npos);
  auto unknown = client_->Get("/dahs/1/watch?list=nope");
  ASSERT_TRUE(unknown);
  EXPECT_NE(
      unknown->body.find("<p class=\"error\">No saved watch list is named &#39;nope&#39;.</p>"),
      std::string::npos);
}

TEST(ServeSignIn, ASiteAccountSignsInOnceWithGetAndKeepsASession) {
  SnapshotHub hub;
  hub.Publish(OneDahs(""));
  WatchRegistry watches;
  LoginDesk desk;
  ServerOptions options;
  options.port = 0;
  options.login = true;
  HttpServer server(options, hub, watches, ParseWatchIds);
  server.SetLoginDesk(&desk);
  std::string error;
  ASSERT_TRUE(server.Bind(&error)) << error;
  server.Start();
  // The Qt side's stand-in: "tech" with "tech-demo" is granted.
  std::atomic<bool> done{false};
  std::atomic<int> asked{0};
  std::thread qt([&] {
    while (!done) {
      for (LoginDesk::Request& r : desk.TakePending()) {
        ++asked;
        const bool right = r.account == "tech" && r.password == "tech-demo";
        r.Answer({right, right ? "" : "The account name or the password is wrong."});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  httplib::Client client("127.0.0.1", server.Port());
  auto none = client.Get("/");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 401);
  EXPECT_EQ(none->get_header_value("WWW-Authenticate"),
            "Basic realm=\"telmon-serve\", charset=\"UTF-8\"");
  EXPECT_EQ(asked.load(), 0);
  auto wrong = client.Get("/", {{"Authorization", "Basic dGVjaDp3cm9uZw=="}});  // tech:wrong
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_EQ(wrong->body, "The account name or the password is wrong.\n");
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  auto right = client.Get("/dahs/1/devices", {{"Authorization", "Basic dGVjaDp0ZWNoLWRlbW8="}});
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200);
  EXPECT_NE(right->body.find("Analyzer"), std::string::npos);
  const std::string cookie = right->get_header_value("Set-Cookie");
  ASSERT_EQ(cookie.rfind("telmon_session=", 0), 0U) << cookie;
  EXPECT_NE(cookie.find("; Path=/; HttpOnly; Secure; SameSite=Strict"), std::string::npos);
  const std::string session = cookie.substr(0, cookie.find(';'));
  const int before = asked.load();
  auto again = client.Get("/metrics", {{"Cookie", session}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(asked.load(), before);  // the session, not the password again
  auto forged = client.Get("/metrics", {{"Cookie", "telmon_session=" + std::string(64, '0')}});
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 401);
  done = true;
  qt.join();
  server.Stop();
}

TEST(ServeStart, UnsafeOrBrokenOptionsRefuseToStart) {
  SnapshotHub hub;
  WatchRegistry watches;
  const struct {
    std::string address;
    std::string cert;
    std::string token;
    std::string error;
  } cases[] = {
      {"0.0.0.0", "", kToken,
       "refusing to serve on 0.0.0.0 without TLS: give --tls-cert and --tls-key, or bind to "
       "127.0.0.1 behind a reverse proxy"},
      {"0.0.0.0", "/nonexistent/cert.pem", kToken,
       "the TLS certificate /nonexistent/cert.pem or its key /nonexistent/cert.pem could not be "
       "loaded"},
  };
  for (const auto& c : cases) {
    ServerOptions options;
    options.address = c.address;
    options.port = 0;
    options.certFile = c.cert;
    options.keyFile = c.cert;
    options.token = c.token;
    HttpServer server(options, hub, watches, ParseWatchIds);
    std::string error;
    EXPECT_FALSE(server.Bind(&error));
    EXPECT_EQ(error, c.error);
  }
}

// Reads an event stream on a thread of its own, keeping what arrived.
class StreamReader {
 public:
  StreamReader(int port, const std::string& path) {
    thread_ = std::thread([this, port, path] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(10, 0);
      client.Get(path, [this](const char* data, std::size_t size) {
        const std::lock_guard lock(mutex_);
        text_.append(data, size);
        changed_.notify_all();
        return !stop_;
      });
    });
  }
  ~StreamReader() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    thread_.join();
  }
  // True once the stream has carried `piece` (after `from`).
  bool WaitFor(const std::string& piece, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      return text_.find(piece, std::min(from, text_.size())) != std::string::npos;
    });
  }
  std::string Text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
  bool stop_ = false;
  std::thread thread_;
};

TEST_F(ServeHttp, AnEventStreamCarriesEachNewContentOnce) {
  Start("");
  StreamReader stream(server_->Port(), "/events?page=%2Fdahs%2F1%2Fdevices");
  ASSERT_TRUE(stream.WaitFor("<tr data-key=\"4K\">"));
  const std::size_t before = stream.Text().size();
  hub_.Publish(OneDahs("random"));
  ASSERT_TRUE(stream.WaitFor("<tr class=\"random\" data-key=\"4K\">", before));
  // The same content again is not sent again; the stream only shows it is alive.
  const std::size_t sent = stream.Text().size();
  hub_.Publish(OneDahs("random"));
  ASSERT_TRUE(stream.WaitFor(": idle", sent));
  EXPECT_EQ(stream.Text().find("event: page", sent), std::string::npos);
  const std::string text = stream.Text();
  EXPECT_EQ(text.rfind("retry: 2000\n\nevent: page\ndata: <h1>DAHS 1: Devices</h1>", 0), 0U)
      << text;
}

TEST_F(ServeHttp, EventStreamsAreCappedAndUnknownPagesRefused) {
  Start("");
  auto unknown = client_->Get("/events?page=%2Fnowhere");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  std::vector<std::unique_ptr<StreamReader>> streams;
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<StreamReader>(server_->Port(), "/events?page=%2F"));
    ASSERT_TRUE(streams.back()->WaitFor("event: page"));
  }
  auto refused = client_->Get("/events?page=%2F");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  // The pages themselves are still served.
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// A device list of `rows` rows whose first row says `marker`.
SiteSnapshot Big(int rows, int marker) {
  SiteSnapshot site = OneDahs("");
  site.dahs[0].devices.rows.clear();
  for (int r = 0; r < rows; ++r) {
    site.dahs[0].devices.rows.push_back(
        {std::to_string(r) + "K",
         {{std::to_string(r), ""},
          {r == 0 ? "mark" + std::to_string(marker) + "." : std::string(200, 'x'), ""}}});
  }
  return site;
}

TEST_F(ServeHttp, AClientThatStopsReadingIsDroppedWithoutHoldingTheOthersBack) {
  ServerOptions options;
  options.port = 0;
  options.writeTimeout = std::chrono::seconds(1);
  options.heartbeat = std::chrono::milliseconds(200);
  hub_.Publish(Big(8000, 0));
  server_ = std::make_unique<HttpServer>(options, hub_, watches_, ParseWatchIds);
  std::string error;
  ASSERT_TRUE(server_->Bind(&error)) << error;
  server_->Start();
  // Asks for the stream, then never reads.
  const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server_->Port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /events?page=%2Fdahs%2F1%2Fdevices HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::write(stalled, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  StreamReader live(server_->Port(), "/events?page=%2Fdahs%2F1%2Fdevices");
  ASSERT_TRUE(live.WaitFor("mark0."));
  // Every new content reaches the reading client while the other's buffers fill up.
  for (int marker = 1; marker <= 30; ++marker) {
    hub_.Publish(Big(8000, marker));
    ASSERT_TRUE(live.WaitFor("mark" + std::to_string(marker) + ".")) << marker;
  }
  // The stalled one is dropped at its write timeout; the reading one stays.
  for (int i = 0; i < 200 && server_->OpenStreams() > 1; ++i) {
    hub_.Publish(Big(8000, 100 + i));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(server_->OpenStreams(), 1);
  ::close(stalled);
}

TEST(ServeTls, PagesOverTlsWithTheTokenAndStrictTransport) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty()) {
    GTEST_SKIP() << "no openssl program to make a test certificate";
  }
  QTemporaryDir dir;
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  QProcess make;
  make.start(openssl,
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
              QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
              QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
              QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  SnapshotHub hub;
  hub.Publish(OneDahs(""));
  WatchRegistry watches;
  ServerOptions options;
  options.port = 0;
  options.certFile = cert.toStdString();
  options.keyFile = key.toStdString();
  options.token = kToken;
  HttpServer server(options, hub, watches, ParseWatchIds);
  std::string error;
  ASSERT_TRUE(server.Bind(&error)) << error;
  server.Start();
  httplib::SSLClient tls("127.0.0.1", server.Port());
  tls.enable_server_certificate_verification(false);
  auto page = tls.Get("/dahs/1/devices", {{"Authorization", "Bearer " + kToken}});
  ASSERT_TRUE(page) << httplib::to_string(page.error());
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Analyzer"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Strict-Transport-Security"), "max-age=31536000");
  auto post = tls.Post("/dahs/1/devices", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
  // Plain HTTP gets nothing from it.
  httplib::Client plain("127.0.0.1", server.Port());
  plain.set_read_timeout(2, 0);
  auto refused = plain.Get("/dahs/1/devices", {{"Authorization", "Bearer " + kToken}});
  EXPECT_TRUE(!refused || refused->status != 200);
  server.Stop();
}

}  // namespace
}  // namespace telmon::serve
