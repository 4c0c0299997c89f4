#pragma once
// What every sign-in operation of the application side shares: the context
// it builds afresh, and its one kind of diagnostic line.
#include <filesystem>
#include <string_view>

#include "selvo/settings.hpp"
#include "signin/http.hpp"
#include "signin/shared_signin.hpp"

namespace selvo::signin_app {

// The process's HTTPS options: empty (system trust, full verification)
// unless a test set its own.
signin::ClientOptions client_options();

// A fresh context on `dir` (jobs get the directory their command computed).
signin::SharedSignin make_context(const Settings& settings, std::filesystem::path dir);
// A fresh context on the current sign-in directory.
signin::SharedSignin make_context(const Settings& settings);

// "[selvo-signin] <text>" and a line feed to standard error in one write, so
// lines of concurrent jobs never interleave.
void log_line(std::string_view text);

}  // namespace selvo::signin_app
