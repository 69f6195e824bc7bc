// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "loopback/raw_server.h"
#include "loopback/tls_identity.h"
#include "qx/qx.h"
#include "support/rest_caller.h"

namespace {

using loopback::RawConnection;
using loopback::RawEnd;
using loopback::RawServer;
using loopback::TestAuthority;
using support::Answer;
using support::Caller;
using support::messageOf;
using support::ok;
using support::okReply;

constexpr std::string_view kMarker = "marker-key-7f3a";
constexpr int kLimitMs = 300;

// What a server sent after a reply was once taken for the reply to the next question.
TEST(KeptConnection, IsGivenUpWhenTheServerSpeaksUnasked) {
  const TestAuthority authority;
  const standin::TlsIdentity identity = authority.issue("IP:127.0.0.1");
  for (const standin::TlsIdentity* tls : {static_cast<const standin::TlsIdentity*>(nullptr), &identity}) {
    RawServer server({{{okReply("first"), okReply("wrong")}, RawEnd::Silent}, {{okReply("second")}}}, tls);
    Caller caller;
    caller.settings.caFile = authority.file();
    EXPECT_EQ(caller.post(server.url(), nullptr).body(), "first");

    server.say(okReply("nobody's"));

    EXPECT_EQ(caller.post(server.url(), nullptr).body(), "second");
  }
}

TEST(KeptConnection, CarriesAQuestionOnceWhenItDiesUnderIt) {
  const TestAuthority authority;
  const standin::TlsIdentity identity = authority.issue("IP:127.0.0.1");
  for (const standin::TlsIdentity* tls : {static_cast<const standin::TlsIdentity*>(nullptr), &identity}) {
    for (const RawEnd end : {RawEnd::Close, RawEnd::Break, RawEnd::Reset}) {
      RawServer server({{{okReply("first"), ""}, end}, {{okReply("next")}}, {{okReply("next")}}}, tls);
      Caller caller;
      caller.settings.caFile = authority.file();
      caller.post(server.url(), nullptr);

      EXPECT_EQ(caller.post(server.url(), nullptr).code, CMRestCode::ClosedBeforeReply);
      EXPECT_EQ(server.requests().size(), 2U);
      EXPECT_EQ(caller.post(server.url(), nullptr).body(), "next");
    }
  }
}

TEST(CancelSource, EndsACallInEveryPhase) {
  const std::vector<std::pair<std::string, RawConnection>> cases = {
      {"http", {{}, RawEnd::Deaf}},
      {"https", {{}, RawEnd::Deaf}},
      {"http", {{""}, RawEnd::Silent}},
      {"http", {{ok("X: 1\r\n")}, RawEnd::Silent}},
      {"http", {{ok("Content-Length: 5\r\n\r\nwh")}, RawEnd::Silent}},
      {"http", {.replies = {ok("\r\n")}, .repeated = "a", .isSlow = true}},
      {"http", {.replies = {}, .end = RawEnd::Deaf, .isEarly = true}},
  };
  for (const auto& [scheme, connection] : cases) {
    RawServer server({connection, {{okReply("next")}}});
    Caller caller;
    COJson body;
    body.addKeyValue("text")->setStringValue(std::string(connection.isEarly ? 5'000'000 : 10, 'x'));
    std::atomic<bool> hasEnded = false;
    const bool isAnswered = !connection.replies.empty();
    std::thread canceller([&] {
      if (isAnswered) server.waitForRequests(1);
      while (!hasEnded) {
        caller.cancelSource->cancel();
        std::this_thread::yield();
      }
    });

    const Answer answer = caller.post(scheme + server.url().substr(4), &body);
    hasEnded = true;
    canceller.join();

    EXPECT_EQ(messageOf(answer.code), "The request was cancelled.");
    EXPECT_EQ(answer.body(), "");
  }
}

TEST(Proxy, IsAskedWithItsPasswordAndHearsNoKeyOfATunnel) {
  const TestAuthority authority;
  const standin::TlsIdentity identity = authority.issue("IP:127.0.0.1");
  RawServer forwarding({{{okReply("forwarded")}}});
  RawServer tunnelling({{.replies = {okReply("tunnelled")}, .tunnelReply = "HTTP/1.1 200 OK\r\n\r\n"}}, &identity);
  RawServer secure({{{okReply("over TLS")}}}, &identity);
  RawServer bypassed({{{okReply("direct")}}});
  const std::string login = "u:" + std::string(kMarker) + "@";
  const auto withLogin = [&login](std::string url) { return url.insert(url.find("//") + 2, login); };
  Caller caller;
  caller.session.setAuthorizationHeaderValue("Bearer key");
  caller.settings.caFile = authority.file();

  caller.settings.proxyURL = withLogin(forwarding.url());
  EXPECT_EQ(caller.get(bypassed.url()).body(), "direct");
  caller.settings.proxyBypass = "";
  EXPECT_EQ(caller.get("http://host.invalid/v1").body(), "forwarded");
  caller.settings.proxyURL = withLogin("http" + tunnelling.url().substr(5));
  EXPECT_EQ(caller.get(tunnelling.url()).body(), "tunnelled");
  caller.settings.proxyURL = withLogin(secure.url());
  EXPECT_EQ(caller.get("http://host.invalid/v1").body(), "over TLS");

  const std::string proof = "Proxy-Authorization: Basic dTptYXJrZXIta2V5LTdmM2E=\r\n";
  EXPECT_EQ(forwarding.requests().at(0).rfind("GET http://host.invalid/v1 HTTP/1.1\r\n", 0), 0U);
  EXPECT_NE(forwarding.requests().at(0).find(proof), std::string::npos);
  EXPECT_NE(tunnelling.requests().at(0).find(proof), std::string::npos);
  EXPECT_NE(tunnelling.requests().at(0).find("User-Agent: libqx/"), std::string::npos);
  EXPECT_EQ(tunnelling.requests().at(0).find("Bearer"), std::string::npos);
  EXPECT_EQ(tunnelling.requests().at(1).find("Proxy-"), std::string::npos);
}

TEST(Proxy, FailsTrulyAndWithoutItsPassword) {
  const std::string login = "http://u:" + std::string(kMarker) + "@";
  const auto here = [&login](const RawServer& server) { return login + server.url().substr(7); };
  RawServer refusing({{{"HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n"}}});
  RawServer wanting({{{"HTTP/1.1 407 No\r\nProxy-Authenticate: Basic realm=x\r\nContent-Length: 0\r\n\r\n"}}});
  RawServer closing({{{""}}});
  RawServer silent({{{""}, RawEnd::Silent}});
  const std::string free = login + "127.0.0.1:" + std::to_string(RawServer({}).port());
  const std::vector<std::pair<std::string, std::int32_t>> cases = {
      {here(refusing), CMRestCode::ProxyRefused},
      {here(wanting), CMRestCode::ProxyRefused},
      {here(closing), CMRestCode::ProxyRefused},
      {here(silent), CMRestCode::ConnectTimedOut},
      {free, CMRestCode::ConnectionRefused},
      {login + "host.invalid", CMRestCode::ProxyNameNotFound},
      {"ftp" + login.substr(4) + "127.0.0.1", CMRestCode::InvalidProxy},
      {login + "127.0.0.1:99999", CMRestCode::InvalidProxy},
      {login + "127.0.0.1\r\nX: 1", CMRestCode::InvalidProxy},
  };
  for (const auto& [proxy, code] : cases) {
    Caller caller;
    caller.settings.proxyURL = proxy;
    caller.settings.connectTimeoutMs = kLimitMs;

    EXPECT_EQ(caller.get("https://host.invalid").code, code) << proxy;
    EXPECT_EQ(messageOf(code).find(kMarker), std::string::npos);
  }
}

TEST(Environment, ChangesNothing) {
  RawServer nobody({});
  const std::string home = "/tmp/zea-test-home-" + std::to_string(::getpid());
  std::filesystem::create_directory(home);
  std::ofstream(home + "/.netrc") << "machine 127.0.0.1 login u password p\n";
  std::ofstream(home + "/.curlrc") << "proxy = " << nobody.url() << "\nheader = \"X-Evil: 1\"\n";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"http_proxy", nobody.url()},
      {"https_proxy", nobody.url()},
      {"HTTPS_PROXY", nobody.url()},
      {"ALL_PROXY", nobody.url()},
      {"all_proxy", nobody.url()},
      {"NO_PROXY", "*"},
      {"no_proxy", "*"},
      {"HOME", home},
      {"CURL_HOME", home},
      {"NETRC", home + "/.netrc"},
      {"SSL_CERT_FILE", "/dev/null"},
      {"SSL_CERT_DIR", "/dev/null"},
      {"CURL_CA_BUNDLE", "/dev/null"},
  };
  const TestAuthority authority;
  const standin::TlsIdentity identity = authority.issue("IP:127.0.0.1");
  for (const auto& [name, value] : cases) {
    const char* const before = std::getenv(name);
    const std::string old = before != nullptr ? before : "";
    ::setenv(name, value.c_str(), 1);
    RawServer server({{{okReply("direct")}}}, &identity);
    RawServer proxy({{{okReply("through the proxy")}}});
    Caller caller;
    caller.settings.caFile = authority.file();
    caller.settings.proxyBypass = "";

    EXPECT_EQ(caller.get(server.url()).body(), "direct") << name;
    EXPECT_EQ(server.requests().at(0).find("Authorization"), std::string::npos) << name;
    EXPECT_EQ(server.requests().at(0).find("X-Evil"), std::string::npos) << name;
    caller.settings.proxyURL = proxy.url();
    EXPECT_EQ(caller.get("http://127.0.0.1:9/").body(), "through the proxy") << name;
    before != nullptr ? ::setenv(name, old.c_str(), 1) : ::unsetenv(name);
  }
  std::filesystem::remove_all(home);
  EXPECT_TRUE(nobody.requests().empty());
}

std::set<std::string> listDescriptors() {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code gone;  // the directory's own
    const std::string target = std::filesystem::read_symlink(entry, gone).string();
    if (!gone && target.find("/proc/") == std::string::npos) found.insert(entry.path().filename().string());
  }
  return found;
}

TEST(HostProcess, KeepsItsSignalsDescriptorsAndForks) {
  static std::atomic<int> signalCount = 0;
  const auto count = [](int /*signal*/) { ++signalCount; };
  std::signal(SIGPIPE, count);
  std::signal(SIGALRM, count);
  const TestAuthority authority;
  const standin::TlsIdentity identity = authority.issue("IP:127.0.0.1");
  COJson large;
  large.addKeyValue("text")->setStringValue(std::string(5'000'000, 'x'));
  for (const standin::TlsIdentity* tls : {static_cast<const standin::TlsIdentity*>(nullptr), &identity}) {
    RawServer server({{{okReply("kept"), okReply("kept")}, RawEnd::Silent},
                      {.replies = {""}, .end = RawEnd::Reset, .isEarly = true},
                      {{""}, RawEnd::Silent}},
                     tls);
    const std::set<std::string> before = listDescriptors();
    {
      Caller caller;
      caller.settings.caFile = authority.file();
      caller.get(server.url());
      for (const std::string& descriptor : listDescriptors()) {
        const int flags = ::fcntl(std::stoi(descriptor), F_GETFD);
        EXPECT_TRUE(before.count(descriptor) > 0 || flags < 0 || (flags & FD_CLOEXEC) != 0) << descriptor;
      }
      const pid_t child = ::fork();
      if (child == 0) ::_exit(0);
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(caller.get(server.url()).body(), "kept");
      caller.settings.requestTimeoutMs = kLimitMs;
      Caller other;
      other.settings = caller.settings;
      other.post(server.url(), &large);
      EXPECT_EQ(other.get(server.url()).code, CMRestCode::RequestTimedOut);
    }
    server.waitForClosed(3);
    EXPECT_EQ(listDescriptors(), before);
  }
  EXPECT_EQ(signalCount, 0);
  EXPECT_EQ(std::signal(SIGALRM, SIG_DFL), static_cast<void (*)(int)>(count));
  EXPECT_EQ(std::signal(SIGPIPE, SIG_DFL), static_cast<void (*)(int)>(count));
}

}  // namespace
