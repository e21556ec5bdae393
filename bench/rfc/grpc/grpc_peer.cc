/*
 * Runs an echo server and a client channel to it inside one object, so that calls cross a loopback
 * connection without a second process. The constructor starts the server first, because the port
 * the stub dials is known only once the server listens; the destructor takes the two down in the
 * opposite order. The client calls block: one sends a value and swaps the answer out, the other
 * drains a server stream and counts what arrived.
 */
#include "grpc_peer.h"

#include <grpcpp/grpcpp.h>

#include <algorithm>

#include "echo.grpc.pb.h"

namespace vxbench {

namespace {

class EchoService final : public Echo::Service {
  grpc::Status Unary(grpc::ServerContext*, const Blob* request, Blob* reply) override {
    reply->set_data(request->data());
    return grpc::Status::OK;
  }

  grpc::Status Bulk(grpc::ServerContext*, const BulkRequest* request, grpc::ServerWriter<Blob>* writer) override {
    Blob chunk;
    // A chunk of 0 is raised to 1, since an empty message would not bring left down and the loop
    // would not end.
    chunk.set_data(std::string(std::max<uint32_t>(request->chunk(), 1), 'x'));
    for (uint64_t left = request->bytes(); left > 0;) {
      // Cuts the last message to what is left: 10 bytes in chunks of 4 go out as 4, 4 and 2.
      if (left < chunk.data().size()) chunk.mutable_data()->resize(static_cast<size_t>(left));
      left -= chunk.data().size();
      if (!writer->Write(chunk)) break;
    }
    return grpc::Status::OK;
  }
};

constexpr int kMaxMessage = 64 * 1024 * 1024;

}  // namespace

struct GrpcPeer::Impl {
  EchoService service;
  std::unique_ptr<grpc::Server> server;
  std::unique_ptr<Echo::Stub> stub;
};

GrpcPeer::GrpcPeer() : impl_(new Impl) {
  int port = 0;
  grpc::ServerBuilder builder;
  // Port 0 lets the system pick a free port, which BuildAndStart writes to port.
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.SetMaxReceiveMessageSize(kMaxMessage);
  builder.SetMaxSendMessageSize(kMaxMessage);
  builder.RegisterService(&impl_->service);
  impl_->server = builder.BuildAndStart();
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(kMaxMessage);
  args.SetMaxSendMessageSize(kMaxMessage);
  impl_->stub = Echo::NewStub(
      grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials(), args));
}

GrpcPeer::~GrpcPeer() {
  impl_->stub.reset();
  if (impl_->server) impl_->server->Shutdown();
}

bool GrpcPeer::echo(const std::string& value, std::string* reply) {
  Blob request, answer;
  request.set_data(value);
  grpc::ClientContext context;
  if (!impl_->stub->Unary(&context, request, &answer).ok()) return false;
  reply->swap(*answer.mutable_data());
  return reply->size() == value.size();
}

uint64_t GrpcPeer::bulk(uint64_t bytes, uint32_t chunk) {
  BulkRequest request;
  request.set_bytes(bytes);
  request.set_chunk(chunk);
  grpc::ClientContext context;
  std::unique_ptr<grpc::ClientReader<Blob>> reader = impl_->stub->Bulk(&context, request);
  Blob message;
  uint64_t received = 0;
  while (reader->Read(&message)) received += message.data().size();
  reader->Finish();
  return received;
}

}  // namespace vxbench
