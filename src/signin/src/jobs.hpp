#pragma once
// The blocking jobs behind the sign-in commands. Each takes its own context,
// logs one line and answers a bool or the failure's word.
#include <expected>
#include <string>
#include <string_view>

#include "signin/shared_signin.hpp"

namespace selvo::signin_app {

using JobResult = std::expected<bool, std::string>;

// Access token -> ticket -> client session -> shared record.
JobResult mint_shared_record(const signin::SharedSignin& context, std::string_view access);
// Ticket -> client session -> shared record.
JobResult adopt_shared_record(const signin::SharedSignin& context, std::string_view ticket);
// The shared sign-out; true when a record was removed.
JobResult forget_shared_record(const signin::SharedSignin& context);

}  // namespace selvo::signin_app
