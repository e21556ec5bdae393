// json_reading.h - checked access to the JSON files of the sandbox, collecting problems.
#ifndef VXSANDBOX_JSON_READING_H
#define VXSANDBOX_JSON_READING_H

#include <vxsandbox/load_error.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vxsandbox {

using Json = nlohmann::json;

// Reads one file's entries and records what is wrong with them, naming file and entry.
class JsonReader {
 public:
  JsonReader(std::string file, std::vector<LoadProblem>* problems) : file_(std::move(file)), problems_(problems) {}

  // Parses the file; nullopt (with a problem recorded) when it cannot be read or parsed.
  std::optional<Json> Parse(const std::filesystem::path& path);

  void Problem(const std::string& entry, const std::string& message) { problems_->push_back({file_, entry, message}); }

  // Each records a problem and returns nullopt when the member is missing or of another kind.
  std::optional<std::string> String(const Json& object, const char* key, const std::string& entry,
                                    bool required = true);
  std::optional<long long> Integer(const Json& object, const char* key, const std::string& entry, bool required = true);
  std::optional<bool> Boolean(const Json& object, const char* key, const std::string& entry);
  const Json* Array(const Json& object, const char* key, const std::string& entry, bool required = true);
  // Records a problem for each member not in allowed (catches misspelt keys).
  void OnlyKeys(const Json& object, std::initializer_list<const char*> allowed, const std::string& entry);
  bool IsObject(const Json& value, const std::string& entry);

  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::vector<LoadProblem>* problems_;
};

// A dictionary name: 1 to 30 characters of A-Z, 0-9, '_' and '/'.
bool IsDictionaryName(const std::string& name);

}  // namespace vxsandbox

#endif
