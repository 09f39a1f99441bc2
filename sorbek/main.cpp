// sorbek: the word sequence of sorbekdata.txt, scaled to the screen. With --check it reports on the
// data file instead and opens no window.
#include "platform/command_line.h"
#include "platform/program.h"
#include "sorbek/check.h"
#include "sorbek/sorbeka.h"

namespace {

const platform::ProgramUsage kUsage{
    "sorbek", "sorbekdata.txt の語を、その間隔と順番で示します (the word sequence of sorbekdata.txt)",
    {"sorbekdata.txt"}, true, true};

}  // namespace

int main(int argc, char** argv) {
  const auto line = platform::StartCommandLine(argc, argv, kUsage);
  if (line.exit_code) return *line.exit_code;
  if (line.options.check) return shell::RunCheck(kUsage.name, sorbek::CheckDataFile);
  return platform::RunProgram<sorbek::TForm1>(argv[0]);
}
