#pragma once

// The shared sign-out: ends the sign-in for every desktop app of the platform.

#include <expected>

#include "signin/errors.hpp"
#include "signin/shared_signin.hpp"

namespace signin {

// Under the device lock: tells the platform (when a record exists), deletes
// the item and raises "signed-out-at" so every running app notices. True when
// a valid record was found.
std::expected<bool, SigninError> forget_everywhere(const SharedSignin& context);

}  // namespace signin
