#include "WorkerDispatch.h"
int main(int argc, char **argv)
{
    if (auto code = tolvane::runWorkerIfRequested(argc, argv)) return *code;
    return 0;
}
