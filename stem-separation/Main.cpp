/*
 * Hands the command line unchanged to the stem program's own entry.
 */
#include "stem-separation/StemProgram.h"

int main (int argc, char** argv)
{
    StemSeparation::StemProgram::helperMain (argc, argv);
}
