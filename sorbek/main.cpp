// sorbek: the word sequence of sorbekdata.txt, scaled to the screen. With --check it reports on the
// data file instead and opens no window.
#include "platform/program.h"
#include "sorbek/check.h"
#include "sorbek/sorbeka.h"

int main(int argc, char** argv) {
  if (auto exit_code = shell::HandleCommandLine(argc, argv, sorbek::CheckDataFile)) return *exit_code;
  return platform::RunProgram<sorbek::TForm1>(argv[0]);
}
