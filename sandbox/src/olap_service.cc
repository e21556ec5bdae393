/*
 * Keeps each session's datasets and key date behind one mutex, so sessions on different threads
 * can share the service. A dataset is entered under a small number and handed back only to the
 * session that entered it. EndSession drops what a session still has here.
 */
#include "olap_service.h"

namespace vxsandbox {

int OlapService::Add(uint64_t session, std::shared_ptr<Dataset> dataset) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t held = 0;
  for (const auto& [id, e] : datasets_) held += e.session == session;
  if (held >= kMaxDatasetsPerSession) return 0;
  // Ids are handed out in turn and reused only after wrapping, so that a stale id rarely names a
  // new dataset. The per-session limit keeps fewer datasets alive than there are ids.
  for (int tries = 0; tries < kMaxDatasetId; ++tries) {
    // The step takes 0 to 1 and 9999 back to 1, so 0 stays free to mean failure.
    lastId_ = lastId_ % kMaxDatasetId + 1;
    if (datasets_.count(lastId_)) continue;
    datasets_[lastId_] = Entry{session, std::move(dataset)};
    return lastId_;
  }
  return 0;
}

std::shared_ptr<Dataset> OlapService::Find(uint64_t session, int id, std::string* why) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = datasets_.find(id);
  if (it == datasets_.end()) {
    *why = "does not exist";
    return nullptr;
  }
  if (it->second.session != session) {
    *why = "belongs to another session";
    return nullptr;
  }
  return it->second.dataset;
}

bool OlapService::Remove(uint64_t session, int id, std::string* why) {
  // Find takes the mutex itself and std::mutex is not recursive, so the lock here must come after
  // it.
  if (!Find(session, id, why)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  datasets_.erase(id);
  return true;
}

size_t OlapService::Count(uint64_t session) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t held = 0;
  for (const auto& [id, e] : datasets_) held += e.session == session;
  return held;
}

std::string OlapService::KeyDate(uint64_t session) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = keyDates_.find(session);
  // A session that set no date follows the model's.
  return it == keyDates_.end() ? model_->keyDate() : it->second;
}

void OlapService::SetKeyDate(uint64_t session, const std::string& date) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyDates_[session] = date;
}

void OlapService::EndSession(uint64_t session) {
  std::lock_guard<std::mutex> lock(mutex_);
  // erase returns the next iterator, as the removed one is invalid. A caller that still holds the
  // shared_ptr keeps its dataset alive.
  for (auto it = datasets_.begin(); it != datasets_.end();)
    it = it->second.session == session ? datasets_.erase(it) : std::next(it);
  keyDates_.erase(session);
}

}  // namespace vxsandbox
