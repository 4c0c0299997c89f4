#include "selvo/update_commands.hpp"

namespace selvo {

fw::Status emit_update_progress(const fw::AppHandle& app, const UpdateProgress& progress) {
  // The page receives the keys in this order: received, total, percent.
  nlohmann::ordered_json payload;
  payload["received"] = progress.received;
  payload["total"] = progress.total;
  payload["percent"] = progress.percent;
  return app.emit_json_text(kUpdateProgressEvent, payload.dump());
}

}  // namespace selvo
