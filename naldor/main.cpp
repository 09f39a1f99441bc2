// naldor: self-paced sentence experiment. With --check it reports on inst.txt and stim.txt instead
// and opens no window.
#include "naldor/check.h"
#include "naldor/naldora.h"
#include "shell/page_query.h"
#include "shell/program.h"
#include "shell/session_record.h"

namespace {

const shell::ProgramUsage kUsage{
    "naldor", "inst.txt の説明と stim.txt の文を参加者のペースで示します (self-paced sentence experiment)",
    {"inst.txt", "stim.txt"}, true, true, true};

}  // namespace

const shell::ProgramUsage& shell::ThisProgramUsage() { return kUsage; }

int main(int argc, char** argv) {
  return shell::RunProgram<naldor::TForm1>(
      argc, argv, kUsage, {[](const shell::Options& options) { return shell::RunCheck(kUsage.name, naldor::CheckDataFiles, options.trigger_codes); },
       shell::OpenRecord});
}
