// sorbek: the word sequence of sorbekdata.txt, scaled to the screen. With --check it reports on the
// data file instead and opens no window.
#include "shell/page_query.h"
#include "shell/program.h"
#include "shell/session_record.h"
#include "sorbek/check.h"
#include "sorbek/sorbeka.h"

namespace {

const shell::ProgramUsage kUsage{
    "sorbek", "sorbekdata.txt の語を、その間隔と順番で示します (the word sequence of sorbekdata.txt)",
    {"sorbekdata.txt"}, true, true};

}  // namespace

const shell::ProgramUsage& shell::ThisProgramUsage() { return kUsage; }

int main(int argc, char** argv) {
  return shell::RunProgram<sorbek::TForm1>(
      argc, argv, kUsage, {[](const shell::Options& options) { return shell::RunCheck(kUsage.name, sorbek::CheckDataFile, options.trigger_codes); },
       shell::OpenRecord});
}
