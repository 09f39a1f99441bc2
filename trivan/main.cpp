// trivan: fixed fruit-word sequence.
#include "platform/command_line.h"
#include "platform/program.h"
#include "trivan/trivana.h"

namespace {

const platform::ProgramUsage kUsage{
    "trivan", "9 つの果物の名前を決まった間隔で示します (a fixed sequence of nine fruit names)", {}, false, true};

}  // namespace

int main(int argc, char** argv) {
  const auto line = platform::StartCommandLine(argc, argv, kUsage);
  if (line.exit_code) return *line.exit_code;
  return platform::RunProgram<trivan::TForm1>(argv[0]);
}
