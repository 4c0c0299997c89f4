// Every request outcome, produced by the platform stand-in over real TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "signin/errors.hpp"
#include "signin/http.hpp"
#include "standin/server.hpp"

namespace {

using signin::NetError;
using Clock = std::chrono::steady_clock;

// Runs one TLS server for the whole suite. Tests share its canned replies and its log of requests,
// so SetUp has to reset both before each test.
class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<standin::Server>(
        standin::Options{.cert_dir = std::filesystem::path(std::getenv("TMPDIR")) / "standin-cert", .port = 0});
  }
  static void TearDownTestSuite() { server_.reset(); }

  // A reply set with respond() would otherwise carry over into the next test, and some tests need
  // the server's own behaviour, such as tickets that open and close. A test that cans a reply for
  // another path must add that path here.
  void SetUp() override {
    for (const char* path : {"/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh", "/api/auth/logout"}) {
      server_->restore(path);
    }
    server_->clear_received();
  }

  // The server's certificate is trusted only through this CA file; without it the requests end as
  // Unavailable, as a later test shows.
  static signin::SigninHttpClient client() {
    return signin::signin_http_client(server_->origin(), {.ca_file = server_->ca_file().string()});
  }

  static std::unique_ptr<standin::Server> server_;
};

// A static member that is not inline needs this one definition outside the class.
std::unique_ptr<standin::Server> Http::server_;

TEST_F(Http, StatusAndBodyDecideTheReplyKind) {
  struct Case {
    int status;
    std::string body;
    std::optional<NetError> error;
  };
  // The status is judged first: 401 and 403 are refusals and other codes outside 2xx mean
  // unavailable, even with a valid JSON body. Only then must the body be one complete JSON value
  // of whatever type, so an array or a string passes here. The last body is given as 5 bytes so
  // that the NUL and the x after it are kept; a reader that stopped at the NUL would wrongly
  // accept [1].
  const Case cases[] = {
      {401, "{}", NetError::Refused},       {403, "", NetError::Refused},
      {400, "{}", NetError::Unavailable},   {404, "", NetError::Unavailable},
      {429, "{}", NetError::Unavailable},   {500, "{}", NetError::Unavailable},
      {302, "", NetError::Unavailable},     {200, "", NetError::BadReply},
      {204, "", NetError::BadReply},        {200, "not json", NetError::BadReply},
      {200, "{\"a\":1", NetError::BadReply}, {200, "[1,2]", std::nullopt},
      {201, "\"text\"", std::nullopt},    {200, std::string("[1]\0x", 5), NetError::BadReply},
  };
  for (const auto& c : cases) {
    server_->respond("/api/auth/refresh", {.status = c.status, .body = c.body});
    auto reply = client().post_json("/api/auth/refresh", {{"refreshToken", "r"}});
    // Errors from sending and from reading the reply are merged into one result, so a case states
    // the outcome and not the step that produced it.
    auto value = reply ? signin::read_json_reply(std::move(*reply)) : std::unexpected(reply.error());
    if (c.error) {
      ASSERT_FALSE(value.has_value()) << c.status << " " << c.body;
      EXPECT_EQ(value.error(), *c.error) << c.status << " " << c.body;
    } else {
      ASSERT_TRUE(value.has_value()) << c.status << " " << c.body;
      EXPECT_EQ(*value, nlohmann::json::parse(c.body));
    }
  }
}

TEST_F(Http, MintSendsExactlyTheBearerAndTheBody) {
  const auto ticket = signin::mint_ticket(client(), "access tok\t=");
  ASSERT_TRUE(ticket.has_value());
  // Shows that the returned ticket is one the server itself issued and still holds open.
  EXPECT_TRUE(server_->ticket_is_open(*ticket));

  const auto sent = server_->received("/api/sso/ticket");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, R"({"panel":"pexa-desktop"})");
  // The 24 bytes are the JSON text alone, with no line end or other padding after it.
  EXPECT_EQ(sent[0].body.size(), 24u);
  EXPECT_EQ(sent[0].header("User-Agent"), "SelvoDesktop-Signin/0.1.0");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer access tok\t=");
  // Reading a header gives one value, so the count is needed to rule out a second Authorization
  // line.
  EXPECT_EQ(sent[0].header_count("Authorization"), 1u);
}

TEST_F(Http, RedeemSendsTheTicketWithoutAuthorization) {
  const auto ticket = signin::mint_ticket(client(), "access");
  ASSERT_TRUE(ticket.has_value());
  // Takes the minting request, which did carry an Authorization header, out of the log before the
  // redeeming one is sent.
  server_->clear_received();
  const auto session = signin::redeem_ticket(client(), *ticket);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->user_id, "standin-user");
  EXPECT_FALSE(session->refresh_token.empty());
  // Redeeming uses the ticket up.
  EXPECT_FALSE(server_->ticket_is_open(*ticket));

  const auto sent = server_->received("/api/sso/client-session");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, nlohmann::json({{"ticket", *ticket}}).dump());
  EXPECT_EQ(sent[0].header("User-Agent"), "SelvoDesktop-Signin/0.1.0");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].header_count("Authorization"), 0u);
}

TEST_F(Http, PostBodiesAreCompactWithSortedKeys) {
  // The keys are given out of order on purpose: nlohmann::json keeps object keys sorted, so
  // everywhere goes out before refreshToken.
  ASSERT_TRUE(client().post_json("/api/auth/logout", {{"refreshToken", "r-1"}, {"everywhere", true}}));
  const auto sent = server_->received("/api/auth/logout");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"everywhere":true,"refreshToken":"r-1"})");
  EXPECT_EQ(sent[0].header_count("Authorization"), 0u);
}

TEST_F(Http, MintChecksTheTicket) {
  // A ticket must be a string in an object and not too short: 3 characters fail and 16 pass. The
  // 19-digit number is long enough but has the wrong type.
  const std::pair<std::string, std::optional<NetError>> cases[] = {
      {R"({"ticket":"abc"})", NetError::BadReply},
      {R"({"ticket":"0123456789abcdef"})", std::nullopt},
      {R"({"ticket":1234567890123456789})", NetError::BadReply},
      {R"({"other":"0123456789abcdef"})", NetError::BadReply},
      {R"(["0123456789abcdef"])", NetError::BadReply},
  };
  for (const auto& [body, error] : cases) {
    server_->respond("/api/sso/ticket", {.status = 200, .body = body});
    const auto ticket = signin::mint_ticket(client(), "access");
    if (error) {
      ASSERT_FALSE(ticket.has_value()) << body;
      EXPECT_EQ(ticket.error(), *error) << body;
    } else {
      ASSERT_TRUE(ticket.has_value()) << body;
      EXPECT_EQ(*ticket, "0123456789abcdef");
    }
  }
}

TEST_F(Http, RedeemChecksTheSession) {
  // The user id must be a non-empty string. The token and refreshToken must be strings too but may
  // be empty, so a missing or null one fails where an empty one passes.
  const std::pair<std::string, bool> cases[] = {
      {R"({"user":{"id":"u"},"token":"","refreshToken":"r"})", true},
      {R"({"user":{"id":"u"},"token":"t","refreshToken":""})", true},
      {R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
      {R"({"user":{"id":5},"token":"t","refreshToken":"r"})", false},
      {R"({"user":"u","token":"t","refreshToken":"r"})", false},
      {R"({"user":{"id":"u"},"refreshToken":"r"})", false},
      {R"({"user":{"id":"u"},"token":"t","refreshToken":null})", false},
      {R"([{"user":{"id":"u"},"token":"t","refreshToken":"r"}])", false},
  };
  for (const auto& [body, ok] : cases) {
    server_->respond("/api/sso/client-session", {.status = 200, .body = body});
    // The canned reply does not depend on the ticket, so it need not be a minted one.
    const auto session = signin::redeem_ticket(client(), "ticket");
    EXPECT_EQ(session.has_value(), ok) << body;
    if (!session) {
      EXPECT_EQ(session.error(), NetError::BadReply) << body;
    }
  }
}

TEST_F(Http, UnsendableRequestsAreUnavailableAndNeverLeave) {
  // Line breaks and other control characters cannot go into a header value. Tab is the exception,
  // and the bearer test above sends one.
  for (const char* token : {"a\nb", "a\rb", "a\x7f", "\x01"}) {
    const auto ticket = signin::mint_ticket(client(), token);
    ASSERT_FALSE(ticket.has_value());
    EXPECT_EQ(ticket.error(), NetError::Unavailable);
  }
  // A ticket that is not UTF-8 cannot be put in a JSON body.
  const auto session = signin::redeem_ticket(client(), "\xFF");
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error(), NetError::Unavailable);
  // Without a path the log covers all requests, and SetUp emptied it, so nothing at all reached
  // the server.
  EXPECT_TRUE(server_->received().empty());
}

TEST_F(Http, NoServerOrAnUntrustedCertificateIsUnavailable) {
  const auto refused = signin::mint_ticket(signin::signin_http_client("https://127.0.0.1:1"), "access");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), NetError::Unavailable);

  // No CA file is given, so the TLS handshake fails before the bearer token is sent; the empty log
  // below confirms it.
  const auto untrusted = signin::mint_ticket(signin::signin_http_client(server_->origin()), "access");
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error(), NetError::Unavailable);
  EXPECT_TRUE(server_->received("/api/sso/ticket").empty());

  // The certificate names 127.0.0.1 and localhost only.
  const std::string other_name = "https://127.0.0.2:" + std::to_string(server_->port());
  // The CA file is passed this time, so an unknown issuer cannot be the reason for the failure.
  const auto wrong_host =
      signin::mint_ticket(signin::signin_http_client(other_name, {.ca_file = server_->ca_file().string()}), "a");
  ASSERT_FALSE(wrong_host.has_value());
  EXPECT_EQ(wrong_host.error(), NetError::Unavailable);
}

// Each limit is 8 s and ends the request on time, not at curl's next tick.
// (A loaded machine may add to the wait, never take from it.)
TEST_F(Http, StalledHeadersAreUnavailableAndAStalledBodyIsABadReply) {
  // Returns the result together with the seconds it took, on a steady clock that changes to the
  // system time do not disturb.
  const auto timed = [](standin::Stall stall) {
    server_->respond("/api/sso/ticket", {.status = 200, .body = R"({"ticket":"0123456789abcdef"})", .stall = stall});
    const auto start = Clock::now();
    auto ticket = signin::mint_ticket(client(), "access");
    return std::pair(std::move(ticket), std::chrono::duration<double>(Clock::now() - start).count());
  };
  const auto [no_headers, headers_wait] = timed(standin::Stall::BeforeHeaders);
  ASSERT_FALSE(no_headers.has_value());
  EXPECT_EQ(no_headers.error(), NetError::Unavailable);
  // The lower bound sits just under 8 s to allow for timer rounding; the upper one leaves 1.5 s
  // for a slow machine.
  EXPECT_GE(headers_wait, 7.9);
  EXPECT_LE(headers_wait, 9.5);

  // The headers come at once, so the body's own limit is all of the wait.
  const auto [no_body, body_wait] = timed(standin::Stall::Body);
  ASSERT_FALSE(no_body.has_value());
  // The good status had already arrived, so the server counts as reached and the fault lies with
  // the reply.
  EXPECT_EQ(no_body.error(), NetError::BadReply);
  EXPECT_GE(body_wait, 7.9);
  EXPECT_LE(body_wait, 9.5);
}

// Bodies are held up to 1 MiB; a larger one, announced or endless, is a bad
// reply and is not taken in, even when it would parse as JSON.
TEST_F(Http, RepliesOverOneMebibyteAreBadAndNotRead) {
  const std::string ticket = R"({"ticket":"0123456789abcdef"})";
  const uint64_t mebibyte = 1 << 20;
  struct Case {
    const char* name;
    uint64_t streamed;
    bool ok;
  };
  // The streamed bytes follow the 29-byte ticket: 1048576 - 29 = 1048547 of them fill the limit
  // exactly. That case must still succeed, which proves that the filler does not spoil the JSON
  // and that the later cases fail on size alone.
  const Case cases[] = {
      {"exactly 1 MiB", mebibyte - ticket.size(), true},
      {"one byte more", mebibyte - ticket.size() + 1, false},
      {"2 GiB", uint64_t{2} << 30, false},
      {"endless", standin::kEndless, false},
  };
  for (const auto& c : cases) {
    server_->respond("/api/sso/ticket", {.status = 200, .body = ticket, .streamed = c.streamed});
    // The counter runs on across cases, so each case measures the difference.
    const uint64_t before = server_->streamed_bytes();
    const auto minted = signin::mint_ticket(client(), "access");
    EXPECT_EQ(minted.has_value(), c.ok) << c.name;
    if (!minted) {
      EXPECT_EQ(minted.error(), NetError::BadReply) << c.name;
    }
    // What the server got out before the client hung up: the cap and what
    // the sockets buffer, far from the reply's size.
    EXPECT_LT(server_->streamed_bytes() - before, 32 * mebibyte) << c.name;
  }
}

// Header lines are bounded as a whole too, trailer lines after a chunked
// body among them: past 256 KiB the reply is a bad one, and what arrives
// after that is not taken in.
TEST_F(Http, HeaderAndTrailerLinesOver256KibAreABadReply) {
  const std::string ticket = R"({"ticket":"0123456789abcdef"})";
  const uint64_t kibibyte = 1024;
  struct Case {
    const char* name;
    standin::Canned canned;
    std::optional<NetError> error;
  };
  // 64 KiB of trailers is within the limit and 257 KiB is just past it. In the last case the 401
  // still decides: a refusal stays a refusal however long its headers are, so the caller does not
  // mistake it for a broken reply.
  const Case cases[] = {
      {"some trailers", {.body = ticket, .trailers = 64 * kibibyte}, std::nullopt},
      {"endless trailers", {.body = ticket, .trailers = standin::kEndless}, NetError::BadReply},
      {"trailers past the cap", {.body = ticket, .trailers = 257 * kibibyte}, NetError::BadReply},
      {"headers past the cap", {.body = ticket, .header_bytes = 257 * kibibyte}, NetError::BadReply},
      {"headers past the cap on a refusal", {.status = 401, .body = "{}", .header_bytes = 257 * kibibyte},
       NetError::Refused},
  };
  for (const auto& c : cases) {
    server_->respond("/api/sso/ticket", c.canned);
    const uint64_t before = server_->streamed_bytes();
    const auto minted = signin::mint_ticket(client(), "access");
    if (c.error) {
      ASSERT_FALSE(minted.has_value()) << c.name;
      EXPECT_EQ(minted.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(minted.has_value()) << c.name;
      EXPECT_EQ(*minted, "0123456789abcdef");
    }
    // The cap and what the sockets buffer, far from the gigabyte that 8 s
    // of trailer lines bring on this machine.
    EXPECT_LT(server_->streamed_bytes() - before, 32 * kibibyte * kibibyte) << c.name;
  }
}

// A reply that is not read: the status is back once the headers are, while
// the body would still be on its way.
TEST_F(Http, UnreadReplyEndsWithItsHeaders) {
  // The body never follows the headers in time, so a call that waited for it would run into the 8
  // s limit.
  server_->respond("/api/auth/logout", {.status = 200, .body = "{}", .stall = standin::Stall::Body});
  const auto start = Clock::now();
  const auto status = client().post_json_unread("/api/auth/logout", {{"everywhere", true}});
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 200);
  // Half the body limit leaves room for a slow machine and still could not be met by waiting for
  // the body.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << "well before the body's own 8 s";
}

TEST(SigninError, WordsAndConversion) {
  EXPECT_EQ(signin::word(NetError::Refused), "refused");
  EXPECT_EQ(signin::word(NetError::Unavailable), "unavailable");
  EXPECT_EQ(signin::word(NetError::BadReply), "bad-reply");
  EXPECT_EQ(signin::SigninError::busy().word(), "busy");
  EXPECT_EQ(signin::SigninError::no_vault().word(), "no-vault");
  EXPECT_EQ(signin::SigninError::other("worker").word(), "worker");
  // Conversion keeps the meaning: a converted error equals the one made directly, and the two
  // below keep the words of their NetError.
  EXPECT_EQ(signin::SigninError::from(NetError::Refused), signin::SigninError::refused());
  EXPECT_EQ(signin::SigninError::from(NetError::Unavailable).word(), "unavailable");
  EXPECT_EQ(signin::SigninError::from(NetError::BadReply).word(), "bad-reply");
}

}  // namespace
