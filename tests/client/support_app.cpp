// Every client test program runs with one application object on the main thread, as the
// program does.
#include "qt_application.h"
