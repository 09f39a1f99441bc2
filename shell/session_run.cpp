// A session on the desktop (Linux, Windows): the loop blocks in the backend's waits, so the
// session runs to its end here.
#include "shell/program_session.h"

namespace shell {

int RunSession(std::unique_ptr<ProgramSession> session) {
  session->Start();
  session->Run();
  return session->Finish();
}

}  // namespace shell
