/*
 * Reads JSON files and takes typed members out of their objects, reporting what is wrong through
 * Problem instead of throwing. Parse delivers the document; the getters then look up one member
 * each and check its type before converting it. An empty result means either absent or of the
 * wrong type, and only the reported problem tells these apart. An absent optional member is not
 * reported, but a wrong type is, even for an optional one.
 */
#include "json_reading.h"

#include <fstream>

namespace vxsandbox {

std::optional<Json> JsonReader::Parse(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Problem("", "cannot be opened");
    return std::nullopt;
  }
  try {
    // Syntax errors are thrown by the parser and caught below, so callers see only an empty
    // result.
    return Json::parse(in);
  } catch (const Json::exception& e) {
    Problem("", std::string("is not valid JSON: ") + e.what());
    return std::nullopt;
  }
}

std::optional<std::string> JsonReader::String(const Json& object, const char* key, const std::string& entry,
                                              bool required) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) Problem(entry, std::string("\"") + key + "\" is missing");
    return std::nullopt;
  }
  if (!it->is_string()) {
    Problem(entry, std::string("\"") + key + "\" must be a text");
    return std::nullopt;
  }
  return it->get<std::string>();
}

std::optional<long long> JsonReader::Integer(const Json& object, const char* key, const std::string& entry,
                                             bool required) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) Problem(entry, std::string("\"") + key + "\" is missing");
    return std::nullopt;
  }
  // Looks at how the number is written, not at its value: 3 passes, 3.0 is refused.
  if (!it->is_number_integer()) {
    Problem(entry, std::string("\"") + key + "\" must be a whole number");
    return std::nullopt;
  }
  return it->get<long long>();
}

std::optional<bool> JsonReader::Boolean(const Json& object, const char* key, const std::string& entry) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (!it->is_boolean()) {
    Problem(entry, std::string("\"") + key + "\" must be true or false");
    return std::nullopt;
  }
  return it->get<bool>();
}

const Json* JsonReader::Array(const Json& object, const char* key, const std::string& entry, bool required) {
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) Problem(entry, std::string("\"") + key + "\" is missing");
    return nullptr;
  }
  if (!it->is_array()) {
    Problem(entry, std::string("\"") + key + "\" must be a list");
    return nullptr;
  }
  // Points into the object passed in, so it is valid only while that object lives and is not
  // changed.
  return &*it;
}

// Reports every unknown member, not just the first, so that misspelt optional keys do not go
// unnoticed.
void JsonReader::OnlyKeys(const Json& object, std::initializer_list<const char*> allowed, const std::string& entry) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* k : allowed) known = known || it.key() == k;
    if (!known) Problem(entry, "unknown member \"" + it.key() + "\"");
  }
}

bool JsonReader::IsObject(const Json& value, const std::string& entry) {
  if (value.is_object()) return true;
  Problem(entry, "must be an object");
  return false;
}

// Accepts 1 to 30 characters from A to Z, 0 to 9, underscore and slash. Lower case is refused, not
// converted, and the first character has no rule of its own, so 1A passes.
bool IsDictionaryName(const std::string& name) {
  if (name.empty() || name.size() > 30) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vxsandbox
