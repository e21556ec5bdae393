// Table rows on the wire: sending a row store as table data frames, and receiving announced
// tables row by row into row stores, converted into the receiver's layout.
#ifndef VXRFC_TABLE_STREAM_H
#define VXRFC_TABLE_STREAM_H

#include <memory>
#include <string>
#include <vector>

#include "itab.h"
#include "messages.h"
#include "socket.h"
#include "values.h"

namespace rfc::wire {

// Sends the rows as data frames of table `index`; whole chunks go from the rows to the socket
// without a copy.
[[nodiscard]] bool SendTableRows(net::Socket* socket, uint32_t index, const vxrfc::RowStore& rows, bool compress,
                                 std::string* error);

// Writes rows into a store with the help of copier threads: touching fresh memory is slow (every
// new page faults), so the copies into the rows run on several threads at once while this one
// keeps reading the socket. The rows are appended here, in order; only their bytes are copied
// elsewhere, in bounded buffers. Rows never move, so the copies need no lock on the store.
class RowPipeline {
 public:
  explicit RowPipeline(vxrfc::RowStore* store, size_t copiers = 2);
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;
  // Takes whole rows; false when the store has run out of memory.
  [[nodiscard]] bool push(std::string_view rows);
  // Waits until every row is copied; false when memory ran out.
  [[nodiscard]] bool finish();

 private:
  void copy();
  struct State;
  std::unique_ptr<State> state_;
};

// Tables at least this large are written through a RowPipeline.
constexpr uint64_t kPipelineThreshold = 32ull << 20;

// Receives the rows of every announced table; a table without a target is read and dropped.
class TableReceiver {
 public:
  TableReceiver(const std::vector<WireTableHeader>& headers, const CodePageConverter* codePage)
      : headers_(headers), codePage_(codePage), targets_(headers.size()) {}

  // Rows of table `index` go into store, converted into layout (null: copied as bytes, cut or
  // zero-padded to the store's row length).
  void target(size_t index, vxrfc::RowStore* store, const Layout* layout);

  // Reads table data frames until every announced row has arrived. A CANCEL that arrives in
  // between is noted (cancelSeen) and skipped.
  [[nodiscard]] bool run(net::MessageReader* reader, net::Clock::time_point deadline, std::string* error);
  bool closed() const { return closed_; }
  bool timedOut() const { return timedOut_; }
  // A row held a value that does not convert into its target field (see the error).
  bool conversionFailed() const { return conversionFailed_; }
  bool cancelSeen() const { return cancelSeen_; }

 private:
  struct Target {
    vxrfc::RowStore* store = nullptr;
    const Layout* layout = nullptr;
    std::unique_ptr<RecordConverter> converter;
    std::unique_ptr<RowPipeline> pipeline;
  };
  [[nodiscard]] bool put(const WireTableHeader& h, Target& t, const char* src, std::string* error);
  [[nodiscard]] bool consume(const WireTableHeader& h, Target& t, std::string_view bytes, std::string* partial,
                             std::string* error);

  const std::vector<WireTableHeader>& headers_;
  const CodePageConverter* codePage_;
  std::vector<Target> targets_;
  bool closed_ = false;
  bool timedOut_ = false;
  bool conversionFailed_ = false;
  bool cancelSeen_ = false;
};

}  // namespace rfc::wire

#endif
