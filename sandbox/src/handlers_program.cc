// RFC_ABAP_INSTALL_AND_RUN: the program's lines go to the list interpreter, never to anything
// that executes on this machine, and only for users with the development right.
#include "handlers.h"

#include <vxsandbox/list_program.h>

namespace vxsandbox {

namespace {

void InstallAndRun(Sandbox& sb, rfc::CallContext& ctx) {
  const rfc::Session& session = ctx.session();
  std::optional<User> u = sb.users().Find(session.client, session.user);
  if (!u || !u->development)
    throw rfc::SystemFailure("User " + session.user + " may not run programs: the development right is missing");
  rfc::TableRef program = ctx.table("PROGRAM");
  std::vector<std::string> source;
  source.reserve(program.size());
  for (size_t i = 0; i < program.size(); ++i) source.push_back(program.row(i).field("LINE").text());
  ListProgramResult result =
      RunListProgram(source, {session.user, sb.config().systemId, std::chrono::system_clock::now()});
  rfc::TableRef writes = ctx.table("WRITES");
  writes.clear();
  for (const std::string& line : result.lines) writes.append().field("ZEILE").setText(line);
  ctx.exporting("ERRORMESSAGE").setText(result.error);
  // The program is not kept: the rows sent need not travel back.
  program.clear();
}

}  // namespace

void AddProgramHandlers(Sandbox& sandbox, std::map<std::string, rfc::Handler>* handlers) {
  AddHandlers(sandbox, handlers, {{"RFC_ABAP_INSTALL_AND_RUN", InstallAndRun}});
}

}  // namespace vxsandbox
