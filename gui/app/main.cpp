/*
 * The process's exit code is whatever Startup::main returns for the arguments.
 */
#include "gui/app/Startup.h"

int main(int argc, char *argv[])
{
    return Startup::main(argc, argv);
}
