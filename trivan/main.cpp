// trivan: fixed fruit-word sequence.
#include "platform/program.h"
#include "trivan/trivana.h"

int main(int argc, char** argv) { return platform::RunProgram<trivan::TForm1>(argc, argv); }
