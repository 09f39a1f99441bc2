// pellox: shows an integer variable before and after doubling it, then waits for Enter so that a
// console window opened just for it stays readable.
#include <cstdint>

#include "pellox/console_text.h"
#include "platform/console.h"
#include "shell/command_line.h"

namespace {

const shell::ProgramUsage kUsage{
    "pellox", "変数の値を 2 倍する前と後に表示します (a variable before and after doubling it)", {}, false, false};

// Tests the error pending after a statement; an error ends the program at once.
void Check(pellox::TextOutput& output, int error) {
  if (error != 0) pellox::RunError(output, error);
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = shell::StartCommandLine(argc, argv, kUsage);
  if (line.exit_code) return *line.exit_code;
  // A closed pipe on standard output must give a run-time error, not a silent death.
  platform::PrepareStandardStreams();
  pellox::TextOutput output(platform::StandardStream::kOutput);

  std::int32_t x = 10;
  output.Write("x=");
  output.Write(x, 0);
  output.WriteLn();
  Check(output, output.Error());

  x = x * 2;
  output.Write("x*2=");
  output.Write(x, 2);
  output.WriteLn();
  Check(output, output.Error());

  Check(output, pellox::SkipLine(platform::StandardStream::kInput));

  output.Flush();  // the program ends: write what is held
  Check(output, output.Error());
  return 0;
}
