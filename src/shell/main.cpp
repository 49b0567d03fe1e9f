/*
 * Hands the arguments to ProgramMain, whose result becomes the exit status.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return disklore::ProgramMain(argc, argv); }
