// sorbek: the word sequence of sorbekdata.txt, scaled to the screen. With --check it reports on the
// data file instead and opens no window.
#include "platform/program.h"
#include "sorbek/check.h"
#include "sorbek/sorbeka.h"

int main(int argc, char** argv) {
  return platform::RunProgram<sorbek::TForm1>(argc, argv, [](int argc, const char* const* argv) {
    return shell::HandleCommandLine(argc, argv, sorbek::CheckDataFile);
  });
}
