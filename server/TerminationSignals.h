#pragma once
// Ending the program by a termination signal (the session ending, a service manager, Ctrl+C
// in a terminal) the way closing the main window ends it: the event loop returns and the
// main window is destroyed normally, so that its settings are saved and its connections
// are closed.
class QObject;

// Call once, after the application object exists.
void QuitOnTerminationSignals();
// A termination signal has arrived. One that arrives while a modal window runs its own loop
// (the start-up splash, a message box) closes that window; before the main loop, the program
// must then neither show its main window nor enter the loop.
bool TerminationRequested();
