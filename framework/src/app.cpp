// Builder: GTK and WebKit start-up, the setup hook and the event loop.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app_core.hpp"
#include "builtin/registry.hpp"
#include "local_scheme.hpp"

namespace fw {
namespace {

constexpr unsigned kWorkers = 4;
constexpr unsigned kBlockingThreads = 16;

// One application at a time per process; runs may follow one another.
std::atomic<bool> g_app_active{false};

Status init_gtk() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = gtk_init_check(nullptr, nullptr); });
  if (!ok) return fail("cannot initialise GTK (is a display available?)");
  return {};
}

void set_default_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0) return;
  const auto needed = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
  if (icon.rgba.size() < needed) return;
  // The pixels are borrowed; the copy gives the icon its own buffer.
  g_autoptr(GdkPixbuf) borrowed = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                           icon.height, icon.width * 4, nullptr, nullptr);
  g_autoptr(GdkPixbuf) owned = gdk_pixbuf_copy(borrowed);
  if (owned) gtk_window_set_default_icon(owned);
}

struct SetupData {
  std::shared_ptr<detail::AppCore> core;
  SetupHook hook;
  std::optional<std::string> error;
};

gboolean run_setup(gpointer data) {
  auto* setup = static_cast<SetupData*>(data);
  if (!setup->hook) return G_SOURCE_REMOVE;
  AppHandle app(setup->core);
  Status status;
  try {
    status = setup->hook(app);
  } catch (const std::exception& e) {
    status = fail(e.what());
  }
  if (!status) {
    setup->error = status.error();
    setup->core->request_exit(1);
  }
  return G_SOURCE_REMOVE;
}

// Runs what is queued on the main context without waiting for more.
void drain_main_context() {
  for (int i = 0; i < 10000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

struct RunOutcome {
  Result<int> result;
  bool setup_failed = false;
};

RunOutcome run_app(const Context& context, const CommandHandler& handler, const SetupHook& hook) {
  if (auto ok = init_gtk(); !ok) return {fail(ok.error())};
  if (g_app_active.exchange(true)) return {fail("an application is already running in this process")};
  detail::register_core_builtins();

  auto core = std::make_shared<detail::AppCore>();
  core->self = core;
  core->context = context;
  core->handler = handler;
  core->runtime = std::make_unique<Runtime>(kWorkers, kBlockingThreads);
  core->web_context = detail::GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
  detail::register_local_scheme(core->web_context.get(), *core);
  set_default_icon(context.default_window_icon);

  core->loop = g_main_loop_new(nullptr, FALSE);
  SetupData setup{.core = core, .hook = hook, .error = std::nullopt};
  // The hook runs inside the loop's first iteration, before anything else.
  g_idle_add_full(G_PRIORITY_HIGH, run_setup, &setup, nullptr);
  core->gui.begin();
  g_main_loop_run(core->loop);
  core->gui.end();

  // The loop is over: close what is left, let pending native callbacks and
  // answers run, then stop the runtime (its tasks now fail fast).
  core->request_exit(core->exit_code);
  drain_main_context();
  core->runtime->shutdown();
  drain_main_context();

  {
    std::lock_guard lock(core->windows_mutex);
    core->windows.clear();
  }
  g_main_loop_unref(core->loop);
  core->loop = nullptr;
  core->web_context.reset();
  const int code = core->exit_code;
  g_app_active = false;

  if (setup.error) return {fail("error while running setup hook: " + *setup.error), true};
  return {code};
}

}  // namespace

Builder::Builder(Context context) : context_(std::move(context)) {}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<int> Builder::run_return() { return run_app(context_, handler_, setup_).result; }

Status Builder::run() {
  auto outcome = run_app(context_, handler_, setup_);
  if (outcome.setup_failed) {
    // A failed setup hook is fatal: one message, then no clean-up.
    std::fprintf(stderr, "%s\n", outcome.result.error().c_str());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  if (!outcome.result) return fail(outcome.result.error());
  // Threads the application let go (watchers, timers) may still run: end
  // at once rather than run static destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(*outcome.result);
}

}  // namespace fw
