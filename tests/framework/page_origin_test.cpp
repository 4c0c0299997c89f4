// The origin native code gives a page address: it must equal the page's own
// location.origin for every address a page can be loaded at, or the page's
// calls are refused.
#include <gtest/gtest.h>

#include "local_scheme.hpp"
#include "page_origin.hpp"

namespace {

TEST(PageOrigin, SpellsTheOriginAsThePageDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://app.selvo.example/app/tarnis?standalone=1", "https://app.selvo.example"},
      // Addresses a strict RFC 3986 reading refuses, which pages load all the same.
      {"https://app.selvo.example/app/tarnis?discount=50%", "https://app.selvo.example"},
      {"https://app.selvo.example/app/tarnis#%", "https://app.selvo.example"},
      {"https://app.selvo.example/a%zz/b?x=%G0#%%", "https://app.selvo.example"},
      {"https://app.selvo.example/q?a=|{}^`", "https://app.selvo.example"},
      {"HTTPS://App.Selvo.Example:443/", "https://app.selvo.example"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"https://[::1]:8443/x", "https://[::1]:8443"},
      {"https://xn--mgbh0fb.example/", "https://xn--mgbh0fb.example"},
      {"blob:https://app.selvo.example/0a1b", "https://app.selvo.example"},
      {"deskweb://localhost/index.html?%", "deskweb://localhost"},
      {"data:text/html,<p>", "null"},
      {"about:blank", "null"},
      {"file:///tmp/page.html", "null"},
      {"https://", "null"},
      {"", "null"},
  };
  for (const auto& [address, origin] : cases) EXPECT_EQ(fw::detail::page_origin(address), origin) << address;
}

TEST(PageOrigin, CacheFollowsTheAddressText) {
  fw::detail::PageOriginCache cache;
  // One cache takes these steps in order. The repeated first address asks for an answer it may
  // already hold; the third step changes only the host, and the last returns to a known host with
  // another port, so a stale answer shows up as a wrong origin.
  const std::pair<const char*, const char*> steps[] = {
      {"https://app.selvo.example/a", "https://app.selvo.example"},
      {"https://app.selvo.example/a", "https://app.selvo.example"},
      {"https://other.example/a", "https://other.example"},
      {"about:blank", "null"},
      {"https://app.selvo.example:8443/", "https://app.selvo.example:8443"},
  };
  for (const auto& [address, origin] : steps) EXPECT_EQ(cache.origin_of(address), origin) << address;
  fw::detail::PageOriginCache fresh;
  // An unused cache has no answer stored yet. If its initial empty state were taken for a
  // remembered empty address, the result would be an empty text instead of "null".
  EXPECT_EQ(fresh.origin_of(""), "null");
}

TEST(PageOrigin, OnlyTheLocalFrontEndsOriginIsLocal) {
  // Scheme, host and port all have to match. An added port, another host, https on localhost, or
  // the scheme without the two slashes and a host each make the address foreign; path, query and
  // stray percent signs play no part.
  const std::pair<const char*, bool> cases[] = {
      {"deskweb://localhost/index.html", true},
      {"deskweb://localhost/index.html?discount=50%#%", true},
      {"deskweb://localhost", true},
      {"deskweb://localhost:1/index.html", false},
      {"deskweb://other/index.html", false},
      {"https://localhost/index.html", false},
      {"deskweb:index.html", false},
  };
  for (const auto& [address, local] : cases) EXPECT_EQ(fw::detail::is_local_url(address), local) << address;
}

}  // namespace
