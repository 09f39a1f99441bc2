// trivan: fixed fruit-word sequence.
#include "shell/page_query.h"
#include "shell/program.h"
#include "shell/session_record.h"
#include "trivan/trivana.h"

namespace {

const shell::ProgramUsage kUsage{
    "trivan", "9 試行、果物の名前を決まった間隔で示します (nine trials of fruit words at a fixed pace)", {}, false,
    true};

}  // namespace

// Defined here for a declaration in the shell headers; returning a reference is sound because
// kUsage lives until exit, and main passes the same object.
const shell::ProgramUsage& shell::ThisProgramUsage() { return kUsage; }

int main(int argc, char** argv) {
  // The result of RunProgram becomes the process's exit code.
  return shell::RunProgram<trivan::TForm1>(argc, argv, kUsage, {{}, shell::OpenRecord});
}
