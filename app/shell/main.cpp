// The Quessel program.

#include "app/shell/QuesselApp.h"

int main(int argc, char* argv[])
{
    return quessel::QuesselApp::run(argc, argv);
}
