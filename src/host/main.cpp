/*
 * Hands the command line to run and returns its result as the process's exit status.
 */
#include "host_app.h"

int main(int argc, char **argv)
{
    return tallyfern::run(argc, argv);
}
