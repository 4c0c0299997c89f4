#pragma once
// Application builder and the application handle.
//
//   fw::Builder(context)
//       .invoke_handler([](fw::CommandCall call) { ... return known; })
//       .setup([](fw::AppHandle& app) -> fw::Status { ... })
//       .run();   // never returns on success: ends the process with the exit code
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "fw/command.hpp"
#include "fw/context.hpp"
#include "fw/result.hpp"
#include "fw/runtime.hpp"
#include "fw/window.hpp"

namespace fw {

namespace detail {
struct AppCore;
}

// Returns true when it knows the command (it has answered or will answer the
// call); false hands the call back and the framework answers "not found".
using CommandHandler = std::function<bool(CommandCall)>;
using SetupHook = std::function<Status(AppHandle&)>;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);

  const Context& context() const;
  Runtime& runtime() const;

  // Managed state by type; the first registration of a type wins.
  template <class T>
  bool manage(std::shared_ptr<T> state) const {
    return manage_any(typeid(T), std::static_pointer_cast<void>(std::move(state)));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_any(typeid(T)));
  }

  // Builds a window and its webview (any thread; carried to the GUI thread).
  Result<Window> build_window(WindowConfig config) const;
  // The window whose sole webview carries `label`.
  std::optional<Window> get_window(std::string_view label) const;
  std::vector<Window> windows() const;

  // Sends an event to every webview's page listeners.
  Status emit(std::string_view event, const Json& payload) const;
  // The same with a payload written as JSON text, delivered with its keys in
  // the order written (Json objects sort their keys).
  Status emit_json_text(std::string_view event, std::string payload_json) const;

  // Asks the event loop to close the windows and end with `code`. Fails when
  // the loop is no longer running.
  Status exit(int code) const;
  // What the framework does before the process ends (used when an exit
  // request could not be delivered).
  void cleanup_before_exit() const;

  // Trusts one certificate (PEM) for one host in the web context. For tests
  // that serve pages over TLS from a local server; the product never calls it.
  Status allow_tls_certificate_for_host(const std::string& pem, const std::string& host) const;

  std::shared_ptr<detail::AppCore> core() const { return core_; }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> state) const;
  std::shared_ptr<void> state_any(std::type_index type) const;
  std::shared_ptr<detail::AppCore> core_;
};

class Builder {
 public:
  explicit Builder(Context context);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);

  // Builds and runs the application, then ends the process with the exit
  // code. Returns only when building or running fails.
  Status run();
  // The same, but returns the exit code instead of ending the process
  // (tests run several applications in one process, one after another).
  Result<int> run_return();

 private:
  Context context_;
  CommandHandler handler_;
  SetupHook setup_;
};

}  // namespace fw
