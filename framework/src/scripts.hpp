#pragma once
// Page-side scripts, embedded from scripts/*.js by the build.
namespace fw::detail {

extern const char page_api_js[];
extern const char relay_js[];
extern const char freeze_prototype_js[];

// The script world of the command channel, and its message handler's name.
inline constexpr const char* kChannelWorld = "fw-channel";
inline constexpr const char* kChannelHandler = "fw";

}  // namespace fw::detail
