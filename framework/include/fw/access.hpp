#pragma once
// What the command channel knows about a call before any handler sees it.
// The application supplies the access check; the framework runs it on every
// call (its own commands included) and refuses what it does not admit.
#include <functional>
#include <string>
#include <string_view>

namespace fw {

struct CallOrigin {
  bool local = false;   // a page the framework serves from the local front end
  std::string url;      // the calling page's current address (remote calls)
};

struct AccessRequest {
  std::string_view command;
  std::string_view window_label;
  std::string_view webview_label;
  const CallOrigin& origin;
};

// true admits the call; false makes the framework refuse it with its
// refusal text, which names the command.
using AccessCheck = std::function<bool(const AccessRequest&)>;

}  // namespace fw
