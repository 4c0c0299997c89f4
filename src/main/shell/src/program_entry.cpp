#include "selvo/program_entry.hpp"

#include "fw/app.hpp"
#include "selvo/app_config.hpp"
#include "selvo/dispatch_command.hpp"
#include "selvo/entry.hpp"
#include "selvo/env.hpp"
#include "selvo/fatal.hpp"
#include "selvo/setup_hook.hpp"
#include "selvo/signin_app.hpp"
#include "selvo/window_title.hpp"

namespace selvo {

std::vector<std::string> command_line(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  return args;
}

void run_program(const std::vector<std::string>& args, const Settings& settings) {
  // Before the switches, so that they, the start-up and every job trust it.
  if (!settings.test_certificate_file.empty())
    signin_app::set_test_client_options({.ca_file = settings.test_certificate_file});
  signin_app::handle_signin_switches(args, settings);

  // Only one thread exists yet, so changing the environment is safe here.
  apply_webkit_environment();

  // Both live until the process ends: this function never returns.
  const std::string default_panel_url = settings.default_panel_url();
  const std::string start_url = choose_start_url(args, default_panel_url);
  std::string title = locale_window_title(process_env());

  fw::CommandHandler handler = make_command_handler(settings);
  fw::SetupHook hook = make_setup_hook(settings, std::move(title), start_url);
  fw::Context context = build_context_on_big_stack(settings);

  auto ran = fw::Builder(std::move(context)).invoke_handler(std::move(handler)).setup(std::move(hook)).run();
  fatal("error while running selvo desktop shell: " + (ran ? std::string("the event loop returned") : ran.error()));
}

}  // namespace selvo
