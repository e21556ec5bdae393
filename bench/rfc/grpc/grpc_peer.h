// The gRPC echo peer of bench_echo, built only where the gRPC packages are present.
#ifndef VXBENCH_GRPC_PEER_H
#define VXBENCH_GRPC_PEER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vxbench {

class GrpcPeer {
 public:
  // A server on a loopback port and a client channel to it.
  GrpcPeer();
  ~GrpcPeer();
  GrpcPeer(const GrpcPeer&) = delete;
  GrpcPeer& operator=(const GrpcPeer&) = delete;

  // One unary call carrying value and its echo back; false when the call fails or the echo differs
  // in size.
  bool echo(const std::string& value, std::string* reply);
  // Receives bytes from the server's stream in messages of chunk bytes; the bytes received.
  uint64_t bulk(uint64_t bytes, uint32_t chunk);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vxbench

#endif  // VXBENCH_GRPC_PEER_H
