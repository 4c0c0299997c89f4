// URLSearchParams.set over the query, with application/x-www-form-urlencoded
// parsing and serialisation.
#include <vector>

#include "fw/url.hpp"
#include "internal.hpp"

namespace fw::url {

using namespace detail;

namespace {

struct NameValue {
  std::string name, value;
};

// '+' is a space in form data; everything else decodes as usual.
std::string form_decode(std::string_view in) {
  std::string plus_free(in);
  for (char& c : plus_free)
    if (c == '+') c = ' ';
  auto text = percent_decode(plus_free);
  replace_invalid_utf8(text);
  return text;
}

std::vector<NameValue> form_parse(std::string_view query) {
  std::vector<NameValue> list;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto seq = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (seq.empty()) continue;
    const auto eq = seq.find('=');
    list.push_back({form_decode(seq.substr(0, eq)),
                    eq == std::string_view::npos ? std::string{} : form_decode(seq.substr(eq + 1))});
  }
  return list;
}

void form_encode(std::string& out, std::string_view in) {
  for (char c : in) {
    if (c == ' ')
      out += '+';
    else
      append_encoded(out, static_cast<unsigned char>(c), EncodeSet::FormUrlencoded);
  }
}

}  // namespace

void Url::set_query_param(std::string_view name, std::string_view value) {
  std::string name_text(name), value_text(value);
  replace_invalid_utf8(name_text);
  replace_invalid_utf8(value_text);
  auto list = form_parse(query_ ? std::string_view(*query_) : std::string_view{});
  bool found = false;
  std::erase_if(list, [&](NameValue& pair) {
    if (pair.name != name_text) return false;
    if (found) return true;
    found = true;
    pair.value = value_text;
    return false;
  });
  if (!found) list.push_back({std::move(name_text), std::move(value_text)});

  std::string out;
  for (const auto& pair : list) {
    if (!out.empty()) out += '&';
    form_encode(out, pair.name);
    out += '=';
    form_encode(out, pair.value);
  }
  query_ = std::move(out);
}

}  // namespace fw::url
