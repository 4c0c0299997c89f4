#pragma once
#include <map>
#include <string>

#include "selvo/env.hpp"

// An environment made of the given variables only.
inline selvo::EnvReader env_table(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}
