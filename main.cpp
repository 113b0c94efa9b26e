#include "core/Shared.h"

int main(int argc, char** argv)
{
    return StartProgram(argc, argv);
}
