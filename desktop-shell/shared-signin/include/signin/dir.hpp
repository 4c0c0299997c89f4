#pragma once

// The per-user sign-in directory that the platform's desktop apps share.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "signin/folder.hpp"

namespace signin {

// False only when SELVO_SHARED_SIGNIN, trimmed, is exactly "0".
bool shared_signin_enabled();

// Low 32 bits of the 64-bit FNV-1a hash of `home`.
uint32_t signin_dir_hash(std::string_view home);

// SELVO_SIGNIN_DIR, else $XDG_RUNTIME_DIR (or the temporary directory) joined
// with "selvo-signin-<hash of HOME>".
std::filesystem::path signin_dir();

// The value of "signed-out-at" in `dir`; 0 when missing or malformed, when
// it is not a regular file of ours with no other name, when it is longer
// than a few KiB (never read whole), and when the folder is not ours alone.
int64_t read_signed_out_at(const std::filesystem::path& dir);
int64_t read_signed_out_at(const SigninFolder& folder);

// The marker's text rule on its own: trimmed signed 64-bit decimal, else 0.
int64_t parse_signed_out_at(std::string_view text);

}  // namespace signin
