#pragma once

#include <string>
#include <string_view>

namespace signin {

// The failure of one sign-in request.
enum class NetError { Refused, Unavailable, BadReply };

std::string_view word(NetError error);

// The failure of a shared sign-in operation, shown only as its word.
class SigninError {
 public:
  enum class Kind { Busy, Refused, NoVault, Other };

  static SigninError busy() { return SigninError(Kind::Busy, {}); }
  static SigninError refused() { return SigninError(Kind::Refused, {}); }
  static SigninError no_vault() { return SigninError(Kind::NoVault, {}); }
  static SigninError other(std::string text) { return SigninError(Kind::Other, std::move(text)); }
  // Refused stays refused; the others become "unavailable" and "bad-reply".
  static SigninError from(NetError error);

  Kind kind() const { return kind_; }
  std::string word() const;

  bool operator==(const SigninError&) const = default;

 private:
  SigninError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

}  // namespace signin
