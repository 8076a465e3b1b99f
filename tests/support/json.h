// JSON read back for the tests: the record's text parsed into values, so that a test compares
// what it says (members in their order, numbers as doubles, strings unescaped) rather than its
// bytes, and a failure names the first place where two values differ.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                                  // a string, in UTF-8
  std::vector<Json> items;                           // an array
  std::vector<std::pair<std::string, Json>> members; // an object, in their order

  friend bool operator==(const Json &, const Json &) = default;
};

namespace json_detail {

struct Reader {
  std::string_view text;
  std::size_t at = 0;
  bool spaces_allowed = true;
  bool failed = false;

  void fail() { failed = true; }
  bool more() const { return at < text.size(); }
  char peek() const { return more() ? text[at] : '\0'; }

  void skip_space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      if (!spaces_allowed) {
        fail();
      }
      ++at;
    }
  }

  bool take(char c) {
    skip_space();
    if (peek() != c) {
      return false;
    }
    ++at;
    return true;
  }

  bool take_word(std::string_view word) {
    if (text.substr(at, word.size()) != word) {
      return false;
    }
    at += word.size();
    return true;
  }

  static void append_utf8(std::string &out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<std::uint32_t> hex4() {
    if (at + 4 > text.size()) {
      return std::nullopt;
    }
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text[at++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) {
        return std::nullopt;
      }
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return code;
  }

  // After the opening quote.
  std::string string_body() {
    std::string out;
    while (more() && peek() != '"') {
      const auto c = static_cast<unsigned char>(text[at++]);
      if (c < 0x20) {
        fail(); // a raw control character
        return out;
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char escape = more() ? text[at++] : '\0';
      switch (escape) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::optional<std::uint32_t> code = hex4();
        if (code && *code >= 0xD800 && *code < 0xDC00 && take_word("\\u")) {
          const std::optional<std::uint32_t> low = hex4();
          code = low && *low >= 0xDC00 && *low < 0xE000
                     ? std::optional(0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00))
                     : std::nullopt;
        }
        if (!code || (*code >= 0xD800 && *code < 0xE000)) {
          fail();
          return out;
        }
        append_utf8(out, *code);
        break;
      }
      default: fail(); return out;
      }
    }
    if (!take('"')) {
      fail();
    }
    return out;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  std::optional<double> number() {
    const std::size_t start = at;
    const auto digits = [&] {
      const std::size_t from = at;
      while (more() && peek() >= '0' && peek() <= '9') {
        ++at;
      }
      return at - from;
    };
    if (peek() == '-') {
      ++at;
    }
    if (peek() == '0') {
      ++at;
    } else if (digits() == 0) {
      return std::nullopt;
    }
    if (peek() == '.') {
      ++at;
      if (digits() == 0) {
        return std::nullopt;
      }
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at;
      if (peek() == '+' || peek() == '-') {
        ++at;
      }
      if (digits() == 0) {
        return std::nullopt;
      }
    }
    const std::string token(text.substr(start, at - start));
    const double value = std::strtod(token.c_str(), nullptr);
    if (!std::isfinite(value)) {
      return std::nullopt;
    }
    return value;
  }

  Json value(int depth) {
    Json v;
    skip_space();
    if (depth > 64 || !more()) {
      fail();
      return v;
    }
    const char c = peek();
    if (c == '{') {
      ++at;
      v.kind = Json::Kind::Object;
      if (take('}')) {
        return v;
      }
      do {
        if (!take('"')) {
          fail();
          return v;
        }
        std::string key = string_body();
        if (!take(':')) {
          fail();
          return v;
        }
        v.members.emplace_back(std::move(key), value(depth + 1));
      } while (!failed && take(','));
      if (!take('}')) {
        fail();
      }
    } else if (c == '[') {
      ++at;
      v.kind = Json::Kind::Array;
      if (take(']')) {
        return v;
      }
      do {
        v.items.push_back(value(depth + 1));
      } while (!failed && take(','));
      if (!take(']')) {
        fail();
      }
    } else if (c == '"') {
      ++at;
      v.kind = Json::Kind::String;
      v.text = string_body();
    } else if (take_word("true")) {
      v.kind = Json::Kind::Bool;
      v.boolean = true;
    } else if (take_word("false")) {
      v.kind = Json::Kind::Bool;
    } else if (take_word("null")) {
      v.kind = Json::Kind::Null;
    } else {
      const std::optional<double> n = number();
      if (!n) {
        fail();
        return v;
      }
      v.kind = Json::Kind::Number;
      v.number = *n;
    }
    return v;
  }
};

} // namespace json_detail

// `text` as one JSON value; none where it is not exactly one (with white space around and
// between its parts only where `spaces` allows it).
inline std::optional<Json> parse_json(std::string_view text, bool spaces = true) {
  json_detail::Reader reader{text};
  reader.spaces_allowed = spaces;
  Json value = reader.value(0);
  reader.skip_space();
  if (reader.failed || reader.more()) {
    return std::nullopt;
  }
  return value;
}

// An object of `members`, each given as JSON text; none where one of them is not JSON.
inline std::optional<Json>
json_object(const std::vector<std::pair<std::string, std::string>> &members) {
  Json object;
  object.kind = Json::Kind::Object;
  for (const auto &[key, text] : members) {
    std::optional<Json> value = parse_json(text);
    if (!value) {
      return std::nullopt;
    }
    object.members.emplace_back(key, std::move(*value));
  }
  return object;
}

// The member `key` of an object, or null.
inline const Json *json_member(const Json &object, std::string_view key) {
  for (const auto &[name, value] : object.members) {
    if (name == key) {
      return &value;
    }
  }
  return nullptr;
}

namespace json_detail {

inline std::string shown(const Json &v) {
  switch (v.kind) {
  case Json::Kind::Null: return "null";
  case Json::Kind::Bool: return v.boolean ? "true" : "false";
  case Json::Kind::Number: {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v.number);
    return text;
  }
  case Json::Kind::String: return "\"" + v.text + "\"";
  case Json::Kind::Array: return "an array of " + std::to_string(v.items.size());
  case Json::Kind::Object: return "an object of " + std::to_string(v.members.size());
  }
  return "";
}

} // namespace json_detail

// Where `got` and `expected` first differ ("/tags/2/type: got null, expected \"curv\""), or
// nothing when they are equal.
inline std::string json_difference(const Json &got, const Json &expected,
                                   const std::string &where = "") {
  using json_detail::shown;
  const std::string at = where.empty() ? "/" : where;
  if (got.kind != expected.kind) {
    return at + ": got " + shown(got) + ", expected " + shown(expected);
  }
  switch (got.kind) {
  case Json::Kind::Array:
    for (std::size_t i = 0; i < got.items.size() && i < expected.items.size(); ++i) {
      const std::string d =
          json_difference(got.items[i], expected.items[i], where + "/" + std::to_string(i));
      if (!d.empty()) {
        return d;
      }
    }
    break;
  case Json::Kind::Object:
    for (std::size_t i = 0; i < got.members.size() && i < expected.members.size(); ++i) {
      if (got.members[i].first != expected.members[i].first) {
        return at + ": member " + std::to_string(i) + " is \"" + got.members[i].first +
               "\", expected \"" + expected.members[i].first + "\"";
      }
      const std::string d = json_difference(got.members[i].second, expected.members[i].second,
                                            where + "/" + got.members[i].first);
      if (!d.empty()) {
        return d;
      }
    }
    if (got.members.size() != expected.members.size()) {
      return at + ": got " + shown(got) + " members, expected " +
             std::to_string(expected.members.size());
    }
    return "";
  default: break;
  }
  return got == expected ? "" : at + ": got " + shown(got) + ", expected " + shown(expected);
}

// For EXPECT_PRED_FORMAT2: a failure says where the values part, not the whole of either.
inline ::testing::AssertionResult json_same(const char *, const char *, const Json &got,
                                            const Json &expected) {
  const std::string difference = json_difference(got, expected);
  if (difference.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the JSON differs at " << difference;
}

#define EXPECT_JSON_EQ(got, expected) EXPECT_PRED_FORMAT2(json_same, got, expected)
