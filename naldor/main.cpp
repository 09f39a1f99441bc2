// naldor: self-paced sentence experiment.
#include "naldor/naldora.h"
#include "platform/program.h"

int main(int, char** argv) { return platform::RunProgram<naldor::TForm1>(argv[0]); }
