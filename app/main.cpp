/*
 * Hands the command line to runProgram and exits with its result.
 */
#include "Program.h"

int main(int argc, char** argv)
{
    return tervalo::app::runProgram(argc, argv);
}
