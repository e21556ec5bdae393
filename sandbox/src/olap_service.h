// olap_service.h - the sandbox's multidimensional engine as the sessions see it: the model, the
// datasets each session has created and the key date each session has set.
#ifndef VXSANDBOX_OLAP_SERVICE_H
#define VXSANDBOX_OLAP_SERVICE_H

#include <vxsandbox/mdx.h>
#include <vxsandbox/olap_model.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vxsandbox {

// One dataset: its statement and, once evaluated, its result. Only its owner's connection uses
// it, one call at a time.
struct Dataset {
  std::string text;
  MdxBoundQuery query;
  std::optional<MdxResult> result;
};

class OlapService {
 public:
  static constexpr size_t kMaxDatasetsPerSession = 16;
  static constexpr int kMaxDatasetId = 9999;  // the ids are four digits

  explicit OlapService(std::unique_ptr<OlapModel> model) : model_(std::move(model)) {}

  const OlapModel& model() const { return *model_; }

  // The new dataset's id, or 0 when the session holds kMaxDatasetsPerSession already.
  int Add(uint64_t session, std::shared_ptr<Dataset> dataset);
  // The session's dataset, or nullptr with why set: none of that id, or another session's.
  std::shared_ptr<Dataset> Find(uint64_t session, int id, std::string* why) const;
  bool Remove(uint64_t session, int id, std::string* why);
  size_t Count(uint64_t session) const;

  std::string KeyDate(uint64_t session) const;
  void SetKeyDate(uint64_t session, const std::string& date);

  // Frees what the session holds: its connection closed or it ended its context.
  void EndSession(uint64_t session);

 private:
  struct Entry {
    uint64_t session = 0;
    std::shared_ptr<Dataset> dataset;
  };

  std::unique_ptr<const OlapModel> model_;
  mutable std::mutex mutex_;  // guards the members below
  std::map<int, Entry> datasets_;
  std::map<uint64_t, std::string> keyDates_;
  int lastId_ = 0;
};

}  // namespace vxsandbox

#endif
