/*
 * Turns the sign-in record into JSON text and back, and holds the checks for its two string
 * fields. Writing yields a compact object with a fixed key order, while reading takes either an
 * object or a positional array. A parse runs in two stages: a streaming reader refuses wrong
 * shapes and types as the parser reports them, then the finished record must pass the version and
 * string checks. Failures come back as an empty optional, with no reason given.
 */
#include "signin/record.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

namespace signin {

namespace {

// Compares ASCII ranges directly, so the locale has no say and bytes from 0x80 up never count as
// letters.
bool is_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// With the replace handler, bytes that are not UTF-8 come out as U+FFFD; the default handler would
// throw.
void append_json_string(std::string& out, std::string_view text) {
  out.append(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Fields in their array order.
enum Field : size_t { FieldV, FieldUserId, FieldRefreshToken, FieldUpdatedAt, FieldCount, FieldSkipped };

Field field_for_key(std::string_view key) {
  if (key == "v") return FieldV;
  if (key == "user_id") return FieldUserId;
  if (key == "refresh_token") return FieldRefreshToken;
  if (key == "updated_at") return FieldUpdatedAt;
  return FieldSkipped;
}

// Builds a record from the events of one JSON value, refusing any form but
// the object and the 3-4 element array with exact types. Values of unknown
// object keys are walked over whatever they hold.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // These forms are accepted only inside or as the value of an unknown key. Even the optional
  // field is covered: "updated_at":null fails the whole parse.
  bool null() override { return scalar_of_other_type(); }
  bool boolean(bool) override { return scalar_of_other_type(); }
  bool number_float(number_float_t, const string_t&) override { return scalar_of_other_type(); }
  bool binary(binary_t&) override { return scalar_of_other_type(); }

  // A negative value wraps when cast to unsigned, so its sign travels separately. -5 arrives as
  // 2^64-5 with the flag set, and integer() casts it back to -5.
  bool number_integer(number_integer_t value) override { return integer(value < 0, static_cast<uint64_t>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return integer(false, value); }

  // A bare string at the top level is refused. Depth above 1 can only lie under an unknown key,
  // because start_container() lets nothing else nest.
  bool string(string_t& value) override {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    const Field field = current_field();
    if (field == FieldSkipped) return true;
    if (field == FieldUserId) {
      record_.user_id = std::move(value);
    } else if (field == FieldRefreshToken) {
      record_.refresh_token = std::move(value);
    } else {
      return false;
    }
    return after_value(field);
  }

  bool start_object(std::size_t) override { return start_container(true); }
  bool start_array(std::size_t) override { return start_container(false); }
  bool end_object() override { return end_container(); }
  bool end_array() override { return end_container(); }

  // Keys below the top object belong to a skipped value and must leave pending_ alone. A known key
  // given twice fails the parse, while unknown keys may repeat.
  bool key(string_t& key) override {
    if (depth_ != 1) return true;
    pending_ = field_for_key(key);
    if (pending_ != FieldSkipped) {
      if (seen_[pending_]) return false;
      seen_[pending_] = true;
    }
    return true;
  }

  // Returning false makes sax_parse report failure through its result, with no exception thrown.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  // updated_at is the one optional field and stays 0 when absent, so a three-element array such as
  // [1, id, token] is complete.
  std::optional<SharedRecord> result() const {
    if (!finished_) return std::nullopt;
    if (top_is_array_ && elements_ < 3) return std::nullopt;
    if (!seen_[FieldV] || !seen_[FieldUserId] || !seen_[FieldRefreshToken]) return std::nullopt;
    return record_;
  }

 private:
  // The field the next value at depth 1 belongs to.
  Field current_field() const {
    // An array's fifth element maps to FieldCount, which no handler accepts, so a longer array
    // fails there.
    if (!top_is_array_) return pending_;
    return elements_ < FieldCount ? static_cast<Field>(elements_) : FieldCount;
  }

  // Objects mark their fields in key(); arrays have no keys, so the mark and the step to the next
  // position happen here, once the value has been stored.
  bool after_value(Field field) {
    if (top_is_array_) {
      seen_[field] = true;
      ++elements_;
    }
    return true;
  }

  bool scalar_of_other_type() {
    if (depth_ == 0) return false;
    return depth_ > 1 || current_field() == FieldSkipped;
  }

  bool integer(bool negative, uint64_t magnitude_or_value) {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    const Field field = current_field();
    if (field == FieldSkipped) return true;
    if (field == FieldV) {
      // "-0" arrives as a signed zero.
      const bool in_range = negative ? static_cast<int64_t>(magnitude_or_value) == 0 : magnitude_or_value <= 255;
      if (!in_range) return false;
      record_.v = static_cast<uint8_t>(magnitude_or_value);
    } else if (field == FieldUpdatedAt) {
      // Anything above 2^63-1 would turn negative in the cast below. Negative times are accepted
      // as they are.
      if (!negative && magnitude_or_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      record_.updated_at = static_cast<int64_t>(magnitude_or_value);
    } else {
      return false;
    }
    return after_value(field);
  }

  // Only the outermost container sets the form. Inside it, a container may open only as the value
  // of an unknown key, and depth_ then carries the reader past its contents.
  bool start_container(bool object) {
    if (depth_ == 0) {
      top_is_array_ = !object;
    } else if (depth_ == 1 && current_field() != FieldSkipped) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool end_container() {
    if (--depth_ == 0) finished_ = true;
    return true;
  }

  SharedRecord record_{.v = 0, .user_id = {}, .refresh_token = {}, .updated_at = 0};
  std::array<bool, FieldCount> seen_{};
  size_t depth_ = 0;
  size_t elements_ = 0;
  bool top_is_array_ = false;
  bool finished_ = false;
  // Stays set until the next key at depth 1, so a whole nested value is judged by the key that
  // introduced it.
  Field pending_ = FieldSkipped;
};

}  // namespace

bool is_token_charset(std::string_view text) {
  for (unsigned char c : text) {
    const bool allowed = is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '_' ||
                         c == '~';
    if (!allowed) return false;
  }
  return true;
}

// Takes 1 to 64 bytes. The same check guards both new and parsed records.
bool is_valid_user_id(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (unsigned char c : text) {
    if (!is_alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

// The length test comes first, so an oversized text is turned down without being scanned.
bool is_valid_refresh_token(std::string_view text) {
  return text.size() >= 16 && text.size() <= 4096 && is_token_charset(text);
}

// A clock set before 1970 gives 0 instead of a negative time.
int64_t now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

// Stamps version 1, the only one parse_shared_record() lets through.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord{
      .v = 1, .user_id = std::string(user_id), .refresh_token = std::string(refresh_token), .updated_at = now_ms()};
}

// Does no checking of its own: a record with an invalid id is still written, and
// parse_shared_record() would then refuse the text.
std::string serialize_shared_record(const SharedRecord& record) {
  std::string out;
  out.reserve(128);
  out.append("{\"v\":");
  out.append(std::to_string(record.v));
  out.append(",\"user_id\":");
  append_json_string(out, record.user_id);
  out.append(",\"refresh_token\":");
  append_json_string(out, record.refresh_token);
  out.append(",\"updated_at\":");
  // The longest int64_t, its minimum, takes 20 characters with the sign, so to_chars cannot run
  // out of room.
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), record.updated_at).ptr;
  out.append(digits.data(), end);
  out.push_back('}');
  return out;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  // The JSON reader skips a byte-order mark, which is not white space here.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // It also takes a NUL byte for the end of the text, and none belongs in JSON.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  RecordReader reader;
  if (!nlohmann::json::sax_parse(text, &reader)) return std::nullopt;
  std::optional<SharedRecord> record = reader.result();
  // The reader accepts any version from 0 to 255; this is where all but 1 are dropped. updated_at
  // is not checked.
  if (!record || record->v != 1 || !is_valid_user_id(record->user_id) ||
      !is_valid_refresh_token(record->refresh_token)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace signin
