// naldor: self-paced sentence experiment. With --check it reports on inst.txt and stim.txt instead
// and opens no window.
#include "naldor/check.h"
#include "naldor/naldora.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  if (auto exit_code = shell::HandleCommandLine(argc, argv, naldor::CheckDataFiles)) return *exit_code;
  return platform::RunProgram<naldor::TForm1>(argv[0]);
}
