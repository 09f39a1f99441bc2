// naldor: self-paced sentence experiment. With --check it reports on inst.txt and stim.txt instead
// and opens no window.
#include "naldor/check.h"
#include "naldor/naldora.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  return platform::RunProgram<naldor::TForm1>(argc, argv, [](int argc, const char* const* argv) {
    return shell::HandleCommandLine(argc, argv, naldor::CheckDataFiles);
  });
}
