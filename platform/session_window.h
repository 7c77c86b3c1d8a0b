// The window Windows asks before it ends the session (shutdown, restart,
// log-off): a console program that has loaded USER32, as the tool has for
// its display scan, gets no console event for these, only its top-level
// windows are asked. A hidden top-level window of the update's guard, on a
// thread of its own with its message loop, from the start of the guarded
// span to its end:
// - asked whether the session may end, it says no, with a block reason
//   that Windows shows the person on its "apps are preventing shutdown"
//   screen;
// - told that the session ends all the same (the person chose to shut
//   down anyway, or it ends by force), it calls onSessionEnd and answers
//   only once that returns: Windows may end the process from then on.
// Where the window cannot be had (USER32 lacks an entry, no display), the
// update goes on without it.
#pragma once

// Creates the window and waits until its thread answers messages (or has
// given up). Also has Windows ask the tool before ordinary applications, so
// that a refused shutdown has closed nothing else first.
void OpenSessionWindow(void (*onSessionEnd)());

// Removes the block reason, destroys the window and waits for its thread to
// end. Nothing when no window was opened.
void CloseSessionWindow();
