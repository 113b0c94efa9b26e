/*
 * Hands the command line to StartProgram and returns its result.
 */
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return StartProgram(argc, argv);
}
