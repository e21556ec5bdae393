/*
 * Moves table rows between row stores and the wire as one byte stream per table, cut into data
 * frames without regard to row ends. The sender walks the runs of a store and fills frames. The
 * receiver takes the tables strictly in header order and rebuilds rows that a frame end split.
 * Depending on layouts, row lengths and table size, it converts a row, copies it on the calling
 * thread or hands it to copier threads. Targets must be set before the receive loop starts, since
 * that is where the choice is made.
 */
#include "table_stream.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "wire_coding.h"

namespace rfc::wire {

// After a failed send, later runs pass without work. An empty store sends no frame, just as the
// receiver waits for none.
bool SendTableRows(net::Socket* socket, uint32_t index, const vxrfc::RowStore& rows, bool compress,
                   std::string* error) {
  std::string chunk, frame, head, indexBytes;
  PutVarint32(&indexBytes, index);
  bool ok = true;
  auto flush = [&]() {
    if (chunk.empty() || !ok) return;
    frame.clear();
    AppendTableData(&frame, index, chunk, compress);
    ok = socket->sendAll(frame, error);
    chunk.clear();
  };
  const size_t len = rows.row_length();
  rows.ForEachRun([&](const void* first, size_t count) {
    const char* p = static_cast<const char*>(first);
    size_t bytes = count * len;
    while (bytes > 0 && ok) {
      // Only an empty chunk may be bypassed: bytes gathered from an earlier run must go first, or
      // rows would arrive out of order.
      if (chunk.empty() && !compress && bytes >= kTableChunkSize) {
        head.clear();
        // The announced length covers the varint index as well as the rows.
        AppendFrameHeader(&head, MessageType::kTableData, 0,
                          static_cast<uint32_t>(kTableChunkSize + indexBytes.size()));
        head += indexBytes;
        ok = socket->sendPair(head, std::string_view(p, kTableChunkSize), error);
        p += kTableChunkSize;
        bytes -= kTableChunkSize;
        continue;
      }
      // Fills the chunk to its limit at most, so a row may be split. With room for 10 bytes and 25
      // left in the run, 10 go now and 15 wait for the next round.
      const size_t n = std::min(bytes, kTableChunkSize - chunk.size());
      chunk.append(p, n);
      p += n;
      bytes -= n;
      if (chunk.size() == kTableChunkSize) flush();
    }
  });
  flush();
  return ok;
}

// A job circulates: free, filled by push, queued, copied, free again. The mutex guards the queues
// and flags, not the bytes of the rows.
struct RowPipeline::State {
  static constexpr size_t kBuffers = 8;
  struct Run {
    char* row;
    size_t rows;
  };
  struct Job {
    std::string bytes;
    std::vector<Run> runs;
  };
  vxrfc::RowStore* store;
  std::mutex mutex;
  // Signals returned buffers, new work and the end alike, hence notify_all.
  std::condition_variable changed;
  std::deque<Job> free, queued;
  size_t busy = 0;
  bool done = false;
  bool failed = false;
  std::vector<std::thread> copiers;
};

RowPipeline::RowPipeline(vxrfc::RowStore* store, size_t copiers) : state_(std::make_unique<State>()) {
  state_->store = store;
  state_->free.resize(State::kBuffers);
  // Started last, because a copier reads the store and the queues at once.
  for (size_t i = 0; i < copiers; ++i) state_->copiers.emplace_back([this] { copy(); });
}

// A pipeline abandoned on a failure path: its copiers stop, what they failed at no longer matters.
RowPipeline::~RowPipeline() { static_cast<void>(finish()); }

// For one thread only, as Append runs outside the lock, and not after finish, when no copier is
// left to take the job.
bool RowPipeline::push(std::string_view rows) {
  State& st = *state_;
  const size_t len = st.store->row_length();
  std::unique_lock<std::mutex> lock(st.mutex);
  // Holds the caller back while all buffers are in use, which bounds the memory.
  st.changed.wait(lock, [&] { return !st.free.empty(); });
  State::Job job = std::move(st.free.front());
  st.free.pop_front();
  lock.unlock();
  // Appending only hands out rows of fresh memory; nothing is touched yet.
  job.runs.clear();
  const size_t n = rows.size() / len;
  bool ok = true;
  for (size_t i = 0; i < n; ++i) {
    char* row = static_cast<char*>(st.store->Append());
    if (row == nullptr) {
      ok = false;
      break;
    }
    // Rows at offsets 0, 100, 200 and 5000, each 100 bytes long, give the runs {0, 3} and {5000,
    // 1}.
    if (!job.runs.empty() && job.runs.back().row + job.runs.back().rows * len == row) {
      ++job.runs.back().rows;
    } else {
      job.runs.push_back({row, 1});
    }
  }
  // Copied because the reader's payload is valid only until its next read.
  job.bytes.assign(rows.data(), rows.size());
  lock.lock();
  if (!ok) st.failed = true;
  // Queued even when Append failed, so that the rows already appended get their bytes.
  st.queued.push_back(std::move(job));
  lock.unlock();
  st.changed.notify_all();
  return ok;
}

void RowPipeline::copy() {
  State& st = *state_;
  const size_t len = st.store->row_length();
  std::unique_lock<std::mutex> lock(st.mutex);
  for (;;) {
    st.changed.wait(lock, [&] { return !st.queued.empty() || st.done; });
    // An empty queue here means done is set; whatever was queued is copied before the copiers
    // leave.
    if (st.queued.empty()) return;
    State::Job job = std::move(st.queued.front());
    st.queued.pop_front();
    ++st.busy;
    lock.unlock();
    const char* from = job.bytes.data();
    for (const State::Run& r : job.runs) {
      std::memcpy(r.row, from, r.rows * len);
      from += r.rows * len;
    }
    lock.lock();
    --st.busy;
    st.free.push_back(std::move(job));
    st.changed.notify_all();
  }
}

// May be called again, as the destructor does: joined threads are skipped.
bool RowPipeline::finish() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->done = true;
  }
  state_->changed.notify_all();
  for (std::thread& t : state_->copiers)
    if (t.joinable()) t.join();
  return !state_->failed;
}

void TableReceiver::target(size_t index, vxrfc::RowStore* store, const Layout* layout) {
  if (layout != nullptr && store != nullptr && layout->length() != store->row_length()) layout = nullptr;
  targets_[index].store = store;
  targets_[index].layout = layout;
}

// The deadline spans all tables together. After a failure a pipeline may run on until the receiver
// is destroyed, so the stores must outlive it.
bool TableReceiver::run(net::MessageReader* reader, net::Clock::time_point deadline, std::string* error) {
  for (size_t i = 0; i < headers_.size(); ++i) {
    const WireTableHeader& h = headers_[i];
    Target& t = targets_[i];
    if (t.store && h.layout && t.layout)
      t.converter = std::make_unique<RecordConverter>(*h.layout, *t.layout, codePage_);
    // Without a converter, identical rows can take the block copy or the pipeline.
    if (t.converter && t.converter->identical() && t.store->row_length() == h.rowLength) t.converter.reset();
    if (t.store && !t.converter && t.store->row_length() == h.rowLength && h.rows * h.rowLength >= kPipelineThreshold)
      t.pipeline = std::make_unique<RowPipeline>(t.store);
    // A row length of zero leaves nothing to read, so consume never divides by it.
    uint64_t remaining = h.rows * h.rowLength;
    std::string partial;
    while (remaining > 0) {
      MessageType type;
      std::string_view body;
      const net::ReadStatus st = reader->next(&type, &body, deadline, error);
      if (st != net::ReadStatus::kFrame) {
        if (st == net::ReadStatus::kTimeout) *error = "timed out receiving the rows of table " + h.name;
        if (st == net::ReadStatus::kClosed) *error = "connection closed while receiving the rows of table " + h.name;
        closed_ = st == net::ReadStatus::kClosed;
        timedOut_ = st == net::ReadStatus::kTimeout;
        return false;
      }
      if (type == MessageType::kCancel) {
        cancelSeen_ = true;
        continue;
      }
      if (type != MessageType::kTableData) {
        *error = std::string("unexpected ") + MessageTypeName(type) + " message among the rows of table " + h.name;
        return false;
      }
      uint32_t index = 0;
      std::string_view bytes;
      if (!DecodeTableData(body, &index, &bytes, error)) return false;
      // Checked before the subtraction, which would otherwise wrap around.
      if (index != i || bytes.size() > remaining) {
        *error = "rows of table " + h.name + " out of order or beyond the announced count";
        return false;
      }
      remaining -= bytes.size();
      if (!consume(h, t, bytes, &partial, error)) return false;
    }
    // The rows are complete only once the copiers have ended.
    if (t.pipeline && !t.pipeline->finish()) {
      *error = "out of memory receiving table " + h.name;
      return false;
    }
    t.pipeline.reset();
  }
  return true;
}

bool TableReceiver::put(const WireTableHeader& h, Target& t, const char* src, std::string* error) {
  if (t.pipeline) {
    if (t.pipeline->push(std::string_view(src, h.rowLength))) return true;
    *error = "out of memory receiving table " + h.name;
    return false;
  }
  void* dst = t.store->Append();
  if (dst == nullptr) {
    *error = "out of memory receiving table " + h.name;
    return false;
  }
  // The row is appended already, so a failed conversion leaves it in the store.
  if (t.converter && !t.converter->convert(src, static_cast<char*>(dst), error)) {
    conversionFailed_ = true;
    *error = "table " + h.name + ": " + *error;
    return false;
  }
  if (t.converter) return true;
  // A 120-byte row is cut to fit a 100-byte store row; an 80-byte one leaves the last 20 bytes as
  // Append made them.
  std::memcpy(dst, src, std::min<size_t>(h.rowLength, t.store->row_length()));
  return true;
}

// With 100-byte rows, a 250-byte frame yields two rows and leaves 50 bytes in partial; a following
// 50-byte frame completes the third.
bool TableReceiver::consume(const WireTableHeader& h, Target& t, std::string_view bytes, std::string* partial,
                            std::string* error) {
  if (t.store == nullptr) return true;
  const size_t len = h.rowLength;
  if (!partial->empty()) {
    const size_t need = std::min(len - partial->size(), bytes.size());
    partial->append(bytes.data(), need);
    bytes.remove_prefix(need);
    // The frame ended before the row did; the next one continues it.
    if (partial->size() < len) return true;
    if (!put(h, t, partial->data(), error)) return false;
    partial->clear();
  }
  const size_t whole = bytes.size() / len;
  if (whole > 0 && t.pipeline) {
    if (!t.pipeline->push(bytes.substr(0, whole * len))) {
      *error = "out of memory receiving table " + h.name;
      return false;
    }
  } else if (whole > 0 && !t.converter && len == t.store->row_length()) {
    // Same row length, no conversion: the rows go into the store in one copy.
    if (!t.store->AppendRows(bytes.data(), whole)) {
      *error = "out of memory receiving table " + h.name;
      return false;
    }
  } else {
    for (size_t r = 0; r < whole; ++r)
      if (!put(h, t, bytes.data() + r * len, error)) return false;
  }
  bytes.remove_prefix(whole * len);
  partial->assign(bytes.data(), bytes.size());
  return true;
}

}  // namespace rfc::wire
