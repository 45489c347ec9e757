// The main window's "屏幕录制" command: checks that this desktop can be
// recorded, then opens the recorder. Also routes Escape and the arrow keys
// to the recorder.
#pragma once

class KeyRouter;
class MainWindow;
class RecorderHost;
class RecorderWindow;

void installRecorderCommand(MainWindow& window, KeyRouter& keys);

// The recorder made by the command (null before the first opening).
RecorderWindow* screenRecorder();

// What the recorder uses of `window`: made on first use, owned by the window.
RecorderHost& recorderHostFor(MainWindow& window);

// Runs the command's checks and opens the recorder; exposed for tests.
void openScreenRecorder(MainWindow& window);
