// sorbek: the word sequence of sorbekdata.txt, scaled to the screen.
#include "platform/program.h"
#include "sorbek/sorbeka.h"

int main(int, char** argv) { return platform::RunProgram<sorbek::TForm1>(argv[0]); }
