// trivan: fixed fruit-word sequence.
#include "platform/program.h"
#include "trivan/trivana.h"

int main(int, char** argv) { return platform::RunProgram<trivan::TForm1>(argv[0]); }
