#pragma once

// The start screen, then, once it hands over a picture, the editor until its window is closed.
// The start screen stays alive (hidden, its polls stopped) until the editor has gone, and the
// editor goes before the caller's QApplication does. Returns the result of main: 0 when the
// start screen was left without a picture, otherwise that of the event loop.
int runStartScreenThenEditor();
