/*
 * Maps failures to their words: a refusal keeps its own kind, while the other network errors
 * become Other, carrying their word as the text that word() later returns unchanged.
 */
#include "signin/errors.hpp"

namespace signin {

std::string_view word(NetError error) {
  switch (error) {
    case NetError::Refused:
      return "refused";
    case NetError::Unavailable:
      return "unavailable";
    case NetError::BadReply:
      return "bad-reply";
  }
  // Reached only by a value outside the enumerators.
  return "unavailable";
}

SigninError SigninError::from(NetError error) {
  if (error == NetError::Refused) return refused();
  return other(std::string(signin::word(error)));
}

std::string SigninError::word() const {
  switch (kind_) {
    case Kind::Busy:
      return "busy";
    case Kind::Refused:
      return "refused";
    case Kind::NoVault:
      return "no-vault";
    case Kind::Other:
      return text_;
  }
  return text_;
}

}  // namespace signin
