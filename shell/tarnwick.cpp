// Tarnwick: writes an HTML index page for a folder. Starts in the current directory and
// reads no command line.
#include <QApplication>

#include "shell/startup.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return tarnwick::RunTarnwick();
}
